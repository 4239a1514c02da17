// The loopback peer of the pre-login exchange. It plays the server with an
// independent implementation of the cipher (the test support's OpenSSL
// calls), so the client's framing and key handling are checked against
// something other than themselves. Requests larger than 64 KiB close the
// connection, as a real server would refuse them.
#include "PreLoginPeer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstring>

namespace ko::imserver {

using kocore::IMV1Header;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr std::size_t kSealedKeySize = 128;  // one RSA-1024 block
constexpr std::size_t kMaxRequest = 64 * 1024;

}  // namespace

// One accepted connection, alive while an operation of its own is pending.
class PreLoginPeer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(PreLoginPeer& peer, tcp::socket socket)
        : m_peer(peer), m_socket(std::move(socket)), m_timer(peer.m_io) {}

    void start() { read(); }
    void close() {
        boost::system::error_code ignored;
        m_timer.cancel();
        m_socket.close(ignored);
    }

private:
    void read() {
        m_socket.async_read_some(boost::asio::buffer(m_chunk),
                                 [self = shared_from_this()](const boost::system::error_code& error,
                                                             std::size_t n) { self->onRead(error, n); });
    }

    void onRead(const boost::system::error_code& error, std::size_t n) {
        if (error) return close();
        if (!m_answered)
            m_buffer.insert(m_buffer.end(), m_chunk.begin(), m_chunk.begin() + static_cast<long>(n));
        if (m_buffer.size() > kMaxRequest) return close();
        if (!m_answered && m_buffer.size() >= IMV1Header::kSize) {
            const IMV1Header header = IMV1Header::read(m_buffer.data());
            if (m_buffer.size() >= header.frameSize()) {
                m_answered = true;
                std::vector<uint8_t> key;
                PreLoginRequest request =
                    m_peer.open(std::span<const uint8_t>(m_buffer).first(header.frameSize()), &key);
                m_peer.requests.add(request);
                const Handler handler = m_peer.handler();
                reply(handler ? handler(request) : PreLoginReply{}, key);
            }
        }
        if (m_socket.is_open()) read();
    }

    void reply(const PreLoginReply& plan, const std::vector<uint8_t>& key) {
        switch (plan.action) {
            case PreLoginReply::kClose:
                return close();
            case PreLoginReply::kSilence:
                return;
            case PreLoginReply::kRaw:
                m_out = plan.raw;
                break;
            case PreLoginReply::kAnswer:
                m_out = frame(plan.messageType, sealAnswer(key, plan.result, plan.text));
                break;
        }
        m_piece = plan.pieceSize ? plan.pieceSize : m_out.size();
        m_gap = plan.pieceGap;
        m_closeAfter = plan.closeAfter;
        sendNext();
    }

    void sendNext() {
        if (m_sent >= m_out.size()) {
            if (m_closeAfter) close();
            return;
        }
        const std::size_t n = std::min(m_piece, m_out.size() - m_sent);
        boost::asio::async_write(
            m_socket, boost::asio::buffer(m_out.data() + m_sent, n),
            [self = shared_from_this(), n](const boost::system::error_code& error, std::size_t) {
                if (error) return self->close();
                self->m_sent += n;
                self->afterPiece();
            });
    }

    void afterPiece() {
        if (m_gap.count() == 0 || m_sent >= m_out.size()) return sendNext();
        m_timer.expires_after(m_gap);
        m_timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (!error) self->sendNext();
        });
    }

    PreLoginPeer& m_peer;
    tcp::socket m_socket;
    boost::asio::steady_timer m_timer;
    std::array<uint8_t, 4096> m_chunk{};
    std::vector<uint8_t> m_buffer;
    bool m_answered = false;
    std::vector<uint8_t> m_out;
    std::size_t m_sent = 0;
    std::size_t m_piece = 0;
    std::chrono::milliseconds m_gap{0};
    bool m_closeAfter = false;
};

PreLoginPeer::PreLoginPeer(kotest::RsaHandshakeServer keys)
    : m_keys(std::move(keys)), m_guard(boost::asio::make_work_guard(m_io)), m_acceptor(m_io) {}

PreLoginPeer::~PreLoginPeer() {
    stop();
}

int PreLoginPeer::start(int port) {
    boost::system::error_code error;
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(port));
    m_acceptor.open(endpoint.protocol(), error);
    if (!error) m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) m_acceptor.bind(endpoint, error);
    if (!error) m_acceptor.listen(16, error);
    if (error) return 0;
    m_port = m_acceptor.local_endpoint().port();
    accept();
    m_thread = std::thread([this] { m_io.run(); });
    return m_port;
}

void PreLoginPeer::stop() {
    if (!m_thread.joinable()) return;
    boost::asio::post(m_io, [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        std::lock_guard lock(m_mutex);
        for (auto& weak : m_sessions)
            if (auto session = weak.lock()) session->close();
    });
    m_guard.reset();
    m_thread.join();
}

void PreLoginPeer::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

PreLoginPeer::Handler PreLoginPeer::handler() const {
    std::lock_guard lock(m_mutex);
    return m_handler;
}

void PreLoginPeer::accept() {
    m_acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        if (error) return;  // closed by stop()
        auto session = std::make_shared<Session>(*this, std::move(socket));
        {
            std::lock_guard lock(m_mutex);
            m_sessions.push_back(session);
        }
        session->start();
        accept();
    });
}

PreLoginRequest PreLoginPeer::open(std::span<const uint8_t> bytes, std::vector<uint8_t>* key) const {
    PreLoginRequest request;
    request.header = IMV1Header::read(bytes.data());
    request.frame.assign(bytes.begin(), bytes.end());
    const auto payload = bytes.subspan(IMV1Header::kSize);
    key->clear();
    if (payload.size() >= kSealedKeySize) *key = m_keys.openPublicAccountKey(payload.first(kSealedKeySize));
    if (key->size() != 16) return request;
    request.opened = true;
    const auto sealed = payload.subspan(kSealedKeySize);
    const auto plain = kotest::RsaHandshakeServer::aesEcb(*key, sealed.first(sealed.size() / 16 * 16), false);
    request.text.assign(plain.begin(), plain.end());
    request.text.resize(strnlen(request.text.c_str(), request.text.size()));  // zero fill off
    return request;
}

std::vector<uint8_t> PreLoginPeer::sealAnswer(std::span<const uint8_t> key, uint32_t result,
                                              const std::string& text) {
    std::vector<uint8_t> plain = {static_cast<uint8_t>(result >> 24), static_cast<uint8_t>(result >> 16),
                                  static_cast<uint8_t>(result >> 8), static_cast<uint8_t>(result)};
    plain.insert(plain.end(), text.begin(), text.end());
    plain.push_back(0);
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    if (key.size() != 16) return plain;  // no key to seal with: the client cannot open it anyway
    return kotest::RsaHandshakeServer::aesEcb(key, plain, true);
}

std::vector<uint8_t> PreLoginPeer::frame(uint32_t messageType, std::span<const uint8_t> payload) {
    IMV1Header header;
    header.ctFlag = messageType << 6 | IMV1Header::kStageData;
    header.setLengths(static_cast<uint32_t>(payload.size()));
    std::vector<uint8_t> bytes(IMV1Header::kSize + payload.size());
    header.write(bytes.data());
    std::copy(payload.begin(), payload.end(), bytes.begin() + IMV1Header::kSize);
    return bytes;
}

}  // namespace ko::imserver
