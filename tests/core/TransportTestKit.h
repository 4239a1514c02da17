// Loopback fixtures for the transport tests: an io_context on a thread of its
// own, small blocking TCP peers on 127.0.0.x, a listener that never accepts,
// a refused port, and recording listeners for KoConnection and KoSession.
//
// The transport objects live on the io thread, so tests reach them through
// IoThread::run, which posts a function there and waits for its result.
#pragma once

#include "support/RecordingCallbacks.h"
#include "transport/IConnection.h"
#include "transport/IConnectionCallback.h"
#include "transport/IKoSessionCallback.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kotest {

using namespace std::chrono_literals;

// An io_context run by one thread until stop().
class IoThread {
public:
    IoThread() : m_guard(boost::asio::make_work_guard(m_io)), m_thread([this] { m_io.run(); }) {}
    ~IoThread() { stop(); }

    boost::asio::io_context& io() { return m_io; }

    // Runs f on the io thread and returns its result.
    template <class F>
    auto run(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        boost::asio::post(m_io, [&task] { task(); });
        return result.get();
    }

    void stop() {
        m_guard.reset();
        m_io.stop();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::thread m_thread;
};

inline sockaddr_in loopbackAddress(const std::string& ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    return address;
}

// A TCP socket bound to ip on a free port; listening when backlog >= 0.
inline int boundSocket(const std::string& ip, int backlog, int* port, int rcvbuf = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in address = loopbackAddress(ip, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind");
    if (backlog >= 0 && ::listen(fd, backlog) != 0) throw std::runtime_error("listen");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// A port on ip where connections are refused: bound, never listening.
class RefusedPort {
public:
    explicit RefusedPort(const std::string& ip = "127.0.0.1") : m_fd(boundSocket(ip, -1, &m_port)) {}
    ~RefusedPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_port = 0;  // before m_fd, which fills it
    int m_fd;
};

// A listener whose accept queue is full and never drained: a connect to it
// sends SYNs that are dropped, so it neither succeeds nor fails.
class SilentListener {
public:
    explicit SilentListener(const std::string& ip = "127.0.0.1") : m_fd(boundSocket(ip, 0, &m_port)) {
        // Fill the queue until a filler's connect no longer completes.
        for (int i = 0; i < 8; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_fillers.push_back(filler);
            sockaddr_in address = loopbackAddress(ip, m_port);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd p{filler, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) break;
        }
    }
    ~SilentListener() {
        for (int fd : m_fillers) ::close(fd);
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_port = 0;  // before m_fd, which fills it
    int m_fd;
    std::vector<int> m_fillers;
};

// One accepted connection of a LoopbackPeer, as its script sees it.
class PeerConn {
public:
    PeerConn(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}

    int fd() const { return m_fd; }

    // Waits until token arrived (or until the peer closed, the timeout passed
    // or the server stops); returns everything received.
    std::string readUntil(const std::string& token, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_received.find(token) == std::string::npos && !m_eof && waitReadable(deadline)) readSome();
        return m_received;
    }

    // Waits until at least n bytes arrived (or until the peer closed, the
    // timeout passed or the server stops); returns what arrived.
    std::string readAtLeast(std::size_t n, std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_received.size() < n && !m_eof && waitReadable(deadline)) readSome();
        return m_received;
    }

    // True once the client closed the stream (end of file or reset) within timeout.
    bool waitForClose(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_eof && waitReadable(deadline)) readSome();
        return m_eof;
    }

    bool sendAll(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Pushes each send out as its own segment.
    void setNoDelay() {
        int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    // Closes with a reset instead of an orderly end of stream.
    void resetClose() {
        linger l{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(m_fd);
        m_fd = -1;
    }

    void closeStream() {
        ::close(m_fd);
        m_fd = -1;
    }

    // Reads and drops nothing until the server stops or the client closes.
    void holdUntilStopped() { waitForClose(60s); }

    // Never reads: the client's bytes pile up in the kernel until the server stops.
    void stallUntilStopped() {
        while (!m_stopping) std::this_thread::sleep_for(10ms);
    }

    const std::string& received() const { return m_received; }

private:
    bool waitReadable(std::chrono::steady_clock::time_point deadline) {
        while (m_fd >= 0 && !m_stopping && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    void readSome() {
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_eof = true;
            return;
        }
        m_received.append(buffer, static_cast<std::size_t>(n));
    }

    int m_fd;
    const std::atomic<bool>& m_stopping;
    std::string m_received;
    bool m_eof = false;
};

// A TCP server on ip that runs script on a thread of its own for every
// accepted connection. The destructor stops the scripts (their waits end) and
// joins them.
class LoopbackPeer {
public:
    using Script = std::function<void(PeerConn&)>;

    explicit LoopbackPeer(Script script, const std::string& ip = "127.0.0.1", int rcvbuf = 0)
        : m_script(std::move(script)), m_ip(ip), m_fd(boundSocket(ip, 16, &m_port, rcvbuf)) {
        m_acceptThread = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackPeer() {
        m_stopping = true;
        m_acceptThread.join();
        for (auto& thread : m_connThreads) thread.join();
        ::close(m_fd);
    }

    const std::string& ip() const { return m_ip; }
    int port() const { return m_port; }
    int acceptedCount() const { return m_accepted; }

private:
    void acceptLoop() {
        while (!m_stopping) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++m_accepted;
            m_connThreads.emplace_back([this, fd] {
                PeerConn conn(fd, m_stopping);
                m_script(conn);
                if (conn.fd() >= 0) ::close(conn.fd());
            });
        }
    }

    Script m_script;
    std::string m_ip;
    int m_port = 0;  // before m_fd, which fills it
    int m_fd;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::thread m_acceptThread;
    std::list<std::thread> m_connThreads;  // touched by the accept thread, then joined
};

// ---------------------------------------------------------------------------
// Recording listeners

struct ConnectionEvent {
    enum Kind { kConnect, kError, kData } kind = kConnect;
    int code = 0;  // result for kConnect, code for kError
    int order = 0;
    boost::system::error_code error;
    std::string data;
};

class RecordingConnectionListener final : public kocore::IConnectionCallback {
public:
    RecordLog<ConnectionEvent> events;

    void socketConnect(kocore::IConnection*, int result, int order) override {
        events.add({ConnectionEvent::kConnect, result, order, {}, {}});
    }
    void socketError(kocore::IConnection*, int code, int order,
                     const boost::system::error_code& error) override {
        events.add({ConnectionEvent::kError, code, order, error, {}});
    }
    void onServerData(kocore::IConnection*, char* data, int size, int order) override {
        events.add({ConnectionEvent::kData, 0, order, {}, copyBytes(data, size)});
    }

    // Everything received so far, in order.
    std::string receivedBytes() const {
        std::string bytes;
        for (const auto& event : events.all())
            if (event.kind == ConnectionEvent::kData) bytes += event.data;
        return bytes;
    }
    std::size_t countOf(ConnectionEvent::Kind kind) const {
        std::size_t n = 0;
        for (const auto& event : events.all()) n += event.kind == kind;
        return n;
    }
};

struct SessionEvent {
    enum Kind { kConnect, kData, kClosed } kind = kConnect;
    std::string ip;
    int port = 0;
    int code = 0;  // result for kConnect, code for kClosed
    boost::system::error_code error;
    std::string data;
};

// Records what a KoSession reports and answers onS1Data with "S1:<ip>:<port>".
class RecordingSessionCallback final : public kocore::IKoSessionCallback {
public:
    RecordLog<SessionEvent> events;
    RecordLog<std::string> s1Requests;  // "<ip>:<port>"

    void onConnect(std::string ip, int port, int result) override {
        events.add({SessionEvent::kConnect, std::move(ip), port, result, {}, {}});
    }
    void onServerData(char* data, int size) override {
        events.add({SessionEvent::kData, {}, 0, 0, {}, copyBytes(data, size)});
    }
    void onIPFailed(std::string) override {}
    S1Data onS1Data(std::string ip, int port) override {
        s1Requests.add(ip + ":" + std::to_string(port));
        const std::string text = s1Text(ip, port);
        S1Data s1;
        s1.size = static_cast<int>(text.size());
        s1.data = std::make_unique<char[]>(text.size());
        std::memcpy(s1.data.get(), text.data(), text.size());
        return s1;
    }
    void onSocketClosed(int code, const boost::system::error_code& error) override {
        events.add({SessionEvent::kClosed, {}, 0, code, error, {}});
    }

    static std::string s1Text(const std::string& ip, int port) {
        return "S1:" + ip + ":" + std::to_string(port);
    }

    std::string receivedBytes() const {
        std::string bytes;
        for (const auto& event : events.all())
            if (event.kind == SessionEvent::kData) bytes += event.data;
        return bytes;
    }

    // Everything received once at least n bytes are in (or the timeout passed).
    std::string waitForBytes(std::size_t n, std::chrono::milliseconds timeout = kRecordWaitTimeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string bytes = receivedBytes();
        while (bytes.size() < n && std::chrono::steady_clock::now() < deadline) {
            events.waitFor(events.count() + 1, 20ms);
            bytes = receivedBytes();
        }
        return bytes;
    }
};

// Bytes on the heap as the transport adopts them.
inline std::unique_ptr<char[]> heapBytes(const std::string& text) {
    auto bytes = std::make_unique<char[]>(text.size() ? text.size() : 1);
    std::memcpy(bytes.get(), text.data(), text.size());
    return bytes;
}

// A 40-byte frame header with the given version word (little-endian) and the
// "IMV1" tag, followed by payload.
inline std::string frameHeader(uint32_t version, const std::string& payload = {}) {
    std::string header(40, '\0');
    for (int i = 0; i < 4; ++i) header[static_cast<std::size_t>(i)] = static_cast<char>(version >> (8 * i));
    const uint32_t tag = 0x494D5631;
    for (int i = 0; i < 4; ++i) header[static_cast<std::size_t>(4 + i)] = static_cast<char>(tag >> (8 * i));
    return header + payload;
}

}  // namespace kotest
