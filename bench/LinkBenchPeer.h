// The plain peers the link benchmarks measure against, all on loopback with
// blocking sockets and TCP_NODELAY:
// - BareEcho: a thread that echoes fixed-size messages, and its client;
// - BareStream: a thread that writes a number of bytes on request, and its reader;
// - LinkResponder: a minimal IM server for one link at a time. It answers S1
//   with an S2 whose per-connection key was made once up front (so the
//   handshake costs the server only the S3 and S4 steps), answers S3 with S4,
//   and then echoes every data packet, except "stream N" packets, which it
//   answers with N unencrypted frames of kMegabyte bytes each.
// Each peer serves one client at a time on a thread of its own; failures end
// the connection, and the benchmark sees the missing answer.
#pragma once

#include "IMNetManager/HandshakeLayout.h"
#include "RsaHandshakeServer.h"
#include "ServerFrameCipher.h"
#include "wire/IMV1Frame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kobench {

constexpr std::size_t kMegabyte = 1024 * 1024;

inline void setNoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

inline bool sendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool recvAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    setNoDelay(fd);
    return fd;
}

// A listening socket on a free loopback port; every accepted connection is
// served by `serve` on a thread of its own (a client that went away without
// closing must not hold up the next one).
class LoopbackListener {
public:
    LoopbackListener() = default;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener() { stop(); }

    template <class Serve>
    int start(Serve serve) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        m_thread = std::thread([this, serve] {
            for (;;) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0) return;
                std::lock_guard lock(m_mutex);
                if (m_stopping) {
                    ::close(client);
                    return;
                }
                setNoDelay(client);
                m_clients.push_back(client);
                m_workers.emplace_back([this, serve, client] {
                    serve(client);
                    ::shutdown(client, SHUT_RDWR);
                });
            }
        });
        return ntohs(address.sin_port);
    }

    void stop() {
        if (m_fd < 0) return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (const int client : m_clients) ::shutdown(client, SHUT_RDWR);
        }
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        for (std::thread& worker : m_workers) worker.join();
        for (const int client : m_clients) ::close(client);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<int> m_clients;
    std::vector<std::thread> m_workers;
    std::thread m_thread;
};

// Echoes messages of a fixed size.
class BareEcho {
public:
    explicit BareEcho(std::size_t size) : m_size(size) {
        port = m_listener.start([size](int fd) {
            std::vector<char> buffer(size);
            while (recvAll(fd, buffer.data(), size) && sendAll(fd, buffer.data(), size)) {
            }
        });
    }
    int port = 0;

private:
    std::size_t m_size;
    LoopbackListener m_listener;
};

// On each 4-byte request n, writes n bytes.
class BareStream {
public:
    BareStream() {
        port = m_listener.start([](int fd) {
            std::vector<char> block(kMegabyte, 's');
            uint32_t n = 0;
            while (recvAll(fd, &n, sizeof n)) {
                for (uint32_t left = n; left > 0;) {
                    const uint32_t chunk = std::min<uint32_t>(left, static_cast<uint32_t>(block.size()));
                    if (!sendAll(fd, block.data(), chunk)) return;
                    left -= chunk;
                }
            }
        });
    }
    int port = 0;

private:
    LoopbackListener m_listener;
};

// The minimal IM server of the link benchmarks.
class LinkResponder {
public:
    explicit LinkResponder(kotest::RsaHandshakeServer keys) : m_keys(std::move(keys)) {
        m_s2 = buildS2();
        m_stream.assign(kocore::IMV1Header::kSize + kMegabyte, 'm');
        kocore::IMV1Header header;
        header.ctFlag = kocore::IMV1Header::kStageData;
        header.setLengths(static_cast<uint32_t>(kMegabyte));
        header.write(m_stream.data());
        port = m_listener.start([this](int fd) { serve(fd); });
    }
    int port = 0;

private:
    using Header = kocore::IMV1Header;

    // Reads whatever the socket has into `buffer` and cuts the next frame
    // from it, as a server with a read buffer does: one receive call for a
    // small frame.
    struct Reader {
        int fd;
        std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
        std::size_t begin = 0, end = 0;

        bool fill(std::size_t need) {
            if (end - begin >= need) return true;
            if (buffer.size() - begin < need) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
                if (buffer.size() < need) buffer.resize(need);
            }
            while (end - begin < need) {
                const ssize_t n = ::recv(fd, buffer.data() + end, buffer.size() - end, 0);
                if (n <= 0) return false;
                end += static_cast<std::size_t>(n);
            }
            return true;
        }
        bool next(std::vector<uint8_t>* frame) {
            if (!fill(Header::kSize)) return false;
            const Header h = Header::read(buffer.data() + begin);
            if (!h.isBounded() || !fill(h.frameSize())) return false;
            frame->assign(buffer.data() + begin, buffer.data() + begin + h.frameSize());
            begin += h.frameSize();
            return true;
        }
    };

    static std::vector<uint8_t> frameOf(const Header& header, std::span<const uint8_t> payload) {
        std::vector<uint8_t> out(Header::kSize);
        header.write(out.data());
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

    std::vector<uint8_t> buildS2() {
        using kocore::S2Layout;
        const std::vector<uint8_t> keyData = m_keys.makeS2KeyData(0);
        std::vector<uint8_t> payload(S2Layout::kFixedSize, 0);
        payload[S2Layout::kMarkerAt] = S2Layout::kMarker;
        Header::storeWord(&payload[S2Layout::kKeyBitsAt], 1024);
        Header::storeWord(&payload[S2Layout::kKeyDataLenAt], static_cast<uint32_t>(keyData.size()));
        payload.insert(payload.end(), keyData.begin(), keyData.end());
        Header header;
        header.ctFlag = Header::kStageS2;
        header.setLengths(static_cast<uint32_t>(payload.size()));
        return frameOf(header, payload);
    }

    std::vector<uint8_t> buildS4(std::span<const uint8_t> s3, ko::imserver::ServerFrameCipher* cipher) {
        using kocore::S3Layout;
        using kocore::S4Layout;
        const auto payloadIn = s3.subspan(Header::kSize);
        if (payloadIn.size() < S3Layout::kFixedSize) return {};
        const uint32_t keyLength = Header::loadWord(&payloadIn[S3Layout::kKeyLenAt]);
        if (keyLength > payloadIn.size() - S3Layout::kFixedSize) return {};
        const auto clientDer = m_keys.openS3(payloadIn.subspan(S3Layout::kFixedSize, keyLength));
        cipher->sessionKey.assign(16, 0x5A);
        const auto sealed = kotest::RsaHandshakeServer::sealFor(clientDer, cipher->sessionKey);
        const std::string settings =
            "<ts_config><heartbeat sign_interval=\"300\" echo_timeout=\"10\"/></ts_config>";
        std::vector<uint8_t> payload(S4Layout::kFixedSize, 0);
        Header::storeWord(&payload[S4Layout::kKeepAliveAt], 120);
        Header::storeWord(&payload[S4Layout::kSealedKeyLenAt], static_cast<uint32_t>(sealed.size()));
        payload.insert(payload.end(), sealed.begin(), sealed.end());
        payload.insert(payload.end(), settings.begin(), settings.end());
        Header header;
        header.ctFlag = Header::kStageS4;
        header.setLengths(static_cast<uint32_t>(payload.size()));
        return frameOf(header, payload);
    }

    void serve(int fd) {
        ko::imserver::ServerFrameCipher cipher;
        kocore::IMV1Frame codec;
        std::vector<uint8_t> frame;
        Reader reader{fd};
        if (!reader.next(&frame) || !sendAll(fd, m_s2.data(), m_s2.size())) return;
        if (!reader.next(&frame)) return;
        const std::vector<uint8_t> s4 = buildS4(frame, &cipher);
        if (s4.empty() || !sendAll(fd, s4.data(), s4.size())) return;
        while (reader.next(&frame)) {
            const auto decoded = codec.decodeData(frame, cipher);
            if (decoded.kind != kocore::IMV1Frame::Decoded::kData) continue;
            const std::string text(decoded.data.begin(), decoded.data.end());
            if (text.rfind("stream ", 0) == 0) {
                const int count = std::atoi(text.c_str() + 7);
                for (int i = 0; i < count; ++i)
                    if (!sendAll(fd, m_stream.data(), m_stream.size())) return;
                continue;
            }
            kocore::FrameBytes answer;
            if (codec.encodeData(decoded.data, {}, cipher, &answer) != kocore::IMV1Frame::kEncoded ||
                !sendAll(fd, answer.data.get(), answer.size))
                return;
        }
    }

    kotest::RsaHandshakeServer m_keys;
    std::vector<uint8_t> m_s2;
    std::vector<char> m_stream;
    LoopbackListener m_listener;
};

}  // namespace kobench
