// One client link of the loopback IM server: the server's half of S1 to S4,
// fast login, the public-account login, heartbeat echoes and data frames.
//
// Frames are cut and opened with the core's own frame code; the RSA half
// comes from the test support's OpenSSL implementation, so the client's key
// handling is checked against an independent one. Whatever the client sends
// is recorded before it is judged, and a frame the server cannot make sense of
// closes the connection, as a real server would.
#include "ImServerConnection.h"

#include "IMNetManager/HandshakeLayout.h"
#include "ImServer.h"

#include "platform/Hex.h"

#include <boost/asio/write.hpp>

#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace ko::imserver {
namespace {

using kocore::IMV1Header;
using kocore::S1Layout;
using kocore::S2Layout;
using kocore::S3Layout;
using kocore::S4Layout;

void putWord(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
    IMV1Header::storeWord(&out[at], value);
}

uint32_t wordAt(std::span<const uint8_t> p, std::size_t at) {
    return IMV1Header::loadWord(&p[at]);
}

std::vector<uint8_t> randomBytes(std::size_t n) {
    std::vector<uint8_t> out(n);
    if (n) RAND_bytes(out.data(), static_cast<int>(n));
    return out;
}

// A new session id: 36 characters in the usual 8-4-4-4-12 hexadecimal form.
std::string newSessionId() {
    std::string id;
    for (uint8_t b : randomBytes(18)) {
        if (id.size() == 8 || id.size() == 13 || id.size() == 18 || id.size() == 23) id += '-';
        id += Hex::digit(b & 15, Hex::kLower);
        if (id.size() < 36) id += Hex::digit(b >> 4, Hex::kLower);
    }
    id.resize(36, '0');
    return id;
}

std::vector<uint8_t> frameOf(const IMV1Header& header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> frame(IMV1Header::kSize + payload.size());
    header.write(frame.data());
    std::copy(payload.begin(), payload.end(), frame.begin() + IMV1Header::kSize);
    return frame;
}

// The frame codec's working buffers (about 2.4 MB) serve every connection of
// an I/O thread in turn: a connection uses them only inside one handler.
kocore::IMV1Frame& threadCodec() {
    thread_local std::unique_ptr<kocore::IMV1Frame> codec;
    if (!codec) codec = std::make_unique<kocore::IMV1Frame>();
    return *codec;
}

// Bytes read from any socket of this thread wait here only until they are cut.
std::span<char> threadReadBuffer() {
    thread_local std::unique_ptr<std::array<char, 65536>> buffer;
    if (!buffer) buffer = std::make_unique<std::array<char, 65536>>();
    return *buffer;
}

// A DER RSAPublicKey that OpenSSL reads; the client's S3 must carry one.
bool isPublicKey(std::span<const uint8_t> der) {
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
    EVP_PKEY_free(key);
    return key != nullptr;
}

}  // namespace

ImServerConnection::ImServerConnection(ImServer& server, boost::asio::ip::tcp::socket socket, int id,
                                       const ListenScript& listen)
    : m_server(server),
      m_socket(std::move(socket)),
      m_delay(m_socket.get_executor()),
      m_firstReplyHold(m_socket.get_executor()),
      m_idle(m_socket.get_executor()),
      m_listen(listen),
      m_id(id),
      m_keys(server.keys()) {}

void ImServerConnection::start() {
    if (m_stage == Stage::kClosed) return;  // dropped before it started
    boost::system::error_code ignored;
    m_socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    m_socket.non_blocking(true, ignored);
    m_lastHeard = std::chrono::steady_clock::now();
    watchIdle();
    read();
}

// Waits for bytes without a buffer of its own: they are read once they are in.
void ImServerConnection::read() {
    m_socket.async_wait(
        boost::asio::ip::tcp::socket::wait_read,
        [self = shared_from_this()](const boost::system::error_code& error) { self->onReadable(error); });
}

void ImServerConnection::onReadable(const boost::system::error_code& error) {
    if (error || m_stage == Stage::kClosed) return close();
    const std::span<char> buffer = threadReadBuffer();
    boost::system::error_code readError;
    const std::size_t size = m_socket.read_some(boost::asio::buffer(buffer.data(), buffer.size()), readError);
    if (readError == boost::asio::error::would_block || readError == boost::asio::error::try_again)
        return read();
    if (readError) return close();  // the end of the stream included
    m_lastHeard = std::chrono::steady_clock::now();
    onBytes(buffer.data(), size);
}

void ImServerConnection::onBytes(const char* data, std::size_t size) {
    if (!m_cutter) m_cutter = std::make_unique<kocore::IMV1FrameCutter>();
    if (m_cutter->append(data, static_cast<int>(size)) != 0) return close();
    for (;;) {
        IMV1Header header;
        const auto cut = m_cutter->peek(&header);
        // Stricter than the client: a header with a wrong tag or a length over
        // a limit ends the connection as soon as it is in.
        if (cut == kocore::IMV1FrameCutter::kBadHeader) return close();
        if (m_cutter->bufferedLength() >= IMV1Header::kSize && !header.isSound()) return close();
        if (cut == kocore::IMV1FrameCutter::kNeedMore) break;
        handleFrame(m_cutter->front());
        if (m_stage == Stage::kClosed) return;
        m_cutter->popFront();
    }
    if (m_cutter->bufferedLength() == 0) m_cutter.reset();  // nothing pending: give the buffer back
    read();
}

void ImServerConnection::watchIdle() {
    const auto timeout = m_server.options().idleTimeout;
    if (timeout.count() <= 0 || m_stage == Stage::kClosed) return;
    m_idle.expires_at(m_lastHeard + timeout);
    m_idle.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (error || self->m_stage == Stage::kClosed) return;
        const auto timeout = self->m_server.options().idleTimeout;
        if (std::chrono::steady_clock::now() - self->m_lastHeard >= timeout) return self->close();
        self->watchIdle();  // heard from since: wait for the rest
    });
}

void ImServerConnection::handleFrame(std::span<const uint8_t> frame) {
    ReceivedFrame record;
    record.connection = m_id;
    record.header = IMV1Header::read(frame.data());
    record.frame.assign(frame.begin(), frame.end());
    const uint32_t stage = record.header.conFlag();
    if (m_stage == Stage::kWaitS1 && stage == IMV1Header::kStageS1) {
        record.kind = ReceivedFrame::kS1;
        const auto payload = frame.subspan(IMV1Header::kSize);
        constexpr std::size_t kSessionIdAt = S1Layout::kFixedSize + S1Layout::kSessionIdAt;
        if (payload.size() >= S1Layout::kFixedSize + S1Layout::kBlockSize &&
            wordAt(payload, S1Layout::kSessionDataLenAt) >= S1Layout::kBlockSize)
            record.sessionId.assign(reinterpret_cast<const char*>(&payload[kSessionIdAt]), 36);
        m_server.record(record);
        return onS1(record);
    }
    if (m_stage == Stage::kWaitS3 && stage == IMV1Header::kStageS3) {
        record.kind = ReceivedFrame::kS3;
        m_server.record(record);
        return onS3(record);
    }
    if (m_stage == Stage::kReady) return onDataStage(std::move(record), frame);
    m_server.record(record);
    close();  // a frame out of turn
}

void ImServerConnection::onS1(const ReceivedFrame& record) {
    const HandshakeScript script = m_server.script();
    if (!record.sessionId.empty() && script.s2.acceptFastLogin) {
        std::vector<uint8_t> key = m_server.fastLoginKey(record.sessionId);
        if (!key.empty()) {
            std::string newId;
            std::vector<uint8_t> s2 = buildFastS2(key, &newId);
            m_cipher.sessionKey = key;
            m_server.addFastLoginSession(newId, key);
            m_sessionId = newId;
            return answer(script.s2.action, script.s2.delay, std::move(s2), Stage::kReady);
        }
    }
    answer(script.s2.action, script.s2.delay, buildS2(script.s2), Stage::kWaitS3);
}

void ImServerConnection::onS3(const ReceivedFrame& record) {
    const auto payload = std::span<const uint8_t>(record.frame).subspan(IMV1Header::kSize);
    const uint64_t keyLength =
        payload.size() >= S3Layout::kFixedSize ? wordAt(payload, S3Layout::kKeyLenAt) : UINT64_MAX;
    if (keyLength > payload.size() - S3Layout::kFixedSize || keyLength == 0) return close();
    if (!m_linkKey) return close();
    // The client's key in 128-byte blocks, each sealed with this link's key.
    const auto sealed = payload.subspan(S3Layout::kFixedSize, keyLength);
    std::vector<uint8_t> clientDer;
    for (std::size_t at = 0; at + 128 <= sealed.size(); at += 128) {
        const auto part = kotest::RsaHandshakeServer::rsa(
            m_linkKey.get(), kotest::RsaHandshakeServer::Op::kPrivateDecrypt, sealed.subspan(at, 128));
        clientDer.insert(clientDer.end(), part.begin(), part.end());
    }
    if (!isPublicKey(clientDer)) return close();
    const HandshakeScript script = m_server.script();
    answer(script.s4.action, script.s4.delay, buildS4(script.s4, clientDer), Stage::kReady);
}

std::vector<uint8_t> ImServerConnection::buildS2(const S2Script& script) {
    const int signIndex = script.signIndex.value_or(script.keyIndex);
    // The per-connection key, signed by the root key the script names.
    m_linkKey = m_server.linkKeys().take();
    std::vector<uint8_t> keyData =
        m_keys.signChunks(signIndex, kotest::RsaHandshakeServer::publicDer(m_linkKey.get()), 100);
    std::vector<uint8_t> payload(S2Layout::kFixedSize, 0);
    payload[S2Layout::kMarkerAt] = script.firstByte;
    payload[S2Layout::kRootKeyIndexAt] = static_cast<uint8_t>(script.keyIndex);
    putWord(payload, S2Layout::kKeyBitsAt, 1024);
    putWord(payload, S2Layout::kKeyDataLenAt, static_cast<uint32_t>(keyData.size()));
    payload.insert(payload.end(), keyData.begin(), keyData.end());
    IMV1Header header;
    header.ctFlag = IMV1Header::kStageS2;
    header.setLengths(static_cast<uint32_t>(payload.size()));
    return frameOf(header, payload);
}

std::vector<uint8_t> ImServerConnection::buildFastS2(const std::vector<uint8_t>& key, std::string* newId) {
    *newId = newSessionId();
    std::vector<uint8_t> plain(newId->begin(), newId->end());
    plain.resize(48, 0);  // the id, its terminator, zero fill to whole blocks
    const auto sealed = kotest::RsaHandshakeServer::aesEcb(key, plain, true);
    std::vector<uint8_t> payload(S2Layout::kFixedSize, 0);
    payload[S2Layout::kMarkerAt] = S2Layout::kMarker;
    putWord(payload, S2Layout::kKeyBitsAt, 1024);
    putWord(payload, S2Layout::kFastLoginAt, 1);
    payload.insert(payload.end(), sealed.begin(), sealed.end());
    IMV1Header header;
    header.ctFlag = IMV1Header::kStageS2 | IMV1Header::kFlagEncrypted;
    header.setLengths(static_cast<uint32_t>(payload.size()));
    return frameOf(header, payload);
}

std::vector<uint8_t> ImServerConnection::buildS4(const S4Script& script, std::span<const uint8_t> clientDer) {
    m_cipher.sessionKey = randomBytes(16);
    const std::string sessionId = script.sessionId.value_or(newSessionId());
    m_sessionId = sessionId;
    if (sessionId.size() == 36) m_server.addFastLoginSession(sessionId, m_cipher.sessionKey);
    const auto sealed = kotest::RsaHandshakeServer::sealFor(clientDer, m_cipher.sessionKey);
    std::string settings = "<ts_config>";
    if (script.withHeartbeat)
        settings += "<heartbeat sign_interval=\"" + std::to_string(script.signInterval) +
                    "\" echo_timeout=\"" + std::to_string(script.echoTimeout) + "\"/>";
    settings += "<sessionid value=\"" + sessionId + "\"/></ts_config>";

    std::vector<uint8_t> payload = randomBytes(S4Layout::kKeySeedSize);
    payload.resize(S4Layout::kFixedSize, 0);
    putWord(payload, S4Layout::kKeepAliveAt, script.keepAlive);
    putWord(payload, S4Layout::kSealedKeyLenAt, static_cast<uint32_t>(sealed.size()));
    payload.insert(payload.end(), sealed.begin(), sealed.end());
    payload.insert(payload.end(), settings.begin(), settings.end());
    IMV1Header header;
    header.ctFlag = IMV1Header::kStageS4;
    header.setLengths(static_cast<uint32_t>(payload.size()));
    header.setLogId(script.baseLogId);
    return frameOf(header, payload);
}

void ImServerConnection::onDataStage(ReceivedFrame record, std::span<const uint8_t> frame) {
    const IMV1Header& h = record.header;
    if (h.conFlag() == IMV1Header::kStageHeartbeat && h.isHeartbeat()) {
        record.kind = ReceivedFrame::kHeartbeat;
        record.packet.assign(frame.begin() + IMV1Header::kSize, frame.end());
        m_server.record(record);
        const HandshakeScript script = m_server.script();
        if (!script.echoHeartbeats) return;
        IMV1Header echo;
        echo.ctFlag = IMV1Header::kStageData | IMV1Header::kFlagHeartbeat;
        echo.setLogId(h.logId());
        if (script.echoDelay.count() == 0) return sendRaw(frameOf(echo, {}));
        auto timer = std::make_shared<boost::asio::steady_timer>(m_socket.get_executor(), script.echoDelay);
        timer->async_wait([self = shared_from_this(), timer,
                           bytes = frameOf(echo, {})](const boost::system::error_code& error) mutable {
            if (!error) self->sendRaw(std::move(bytes));
        });
        return;
    }
    if (h.conFlag() == IMV1Header::kStageData && h.messageType() == IMV1Header::kTypePublicAccountLogin) {
        record.kind = ReceivedFrame::kPublicAccountLogin;
        return onPublicAccountLogin(record);
    }
    const auto decoded = threadCodec().decodeData(frame, m_cipher);
    if (decoded.kind == kocore::IMV1Frame::Decoded::kData) {
        record.kind = ReceivedFrame::kData;
        record.packet.assign(decoded.data.begin(), decoded.data.end());
    }
    m_server.record(record);
    if (record.kind != ReceivedFrame::kData) return;
    if (const ImServer::Responder responder = m_server.responderFor(record.commandWord()))
        responder(*this, record);
}

HandshakeScript ImServerConnection::script() const {
    return m_server.script();
}

void ImServerConnection::onPublicAccountLogin(ReceivedFrame& record) {
    const auto payload = std::span<const uint8_t>(record.frame).subspan(IMV1Header::kSize);
    const std::size_t sealedKeySize = 128;  // one RSA-1024 block
    std::vector<uint8_t> rawKey;
    if (payload.size() >= sealedKeySize) rawKey = m_keys.openPublicAccountKey(payload.first(sealedKeySize));
    if (rawKey.size() == 16) {
        const auto sealedToken = payload.subspan(sealedKeySize);
        const auto token = kotest::RsaHandshakeServer::aesEcb(
            rawKey, sealedToken.first(sealedToken.size() / 16 * 16), false);
        record.packet.assign(token.begin(), token.end());
        record.packet.resize(std::strlen(record.packet.c_str()));  // zero fill off
    }
    m_server.record(record);

    IMV1Header header;
    header.ctFlag = (IMV1Header::kTypePublicAccountLoginResponse << 6) | IMV1Header::kStageData;
    header.setLogId(record.header.logId());
    std::vector<uint8_t> answerKey(16, 0);
    if (rawKey.size() == 16 && m_server.script().acceptPublicAccountLogin) {
        m_cipher.publicAccountKey = randomBytes(16);
        answerKey = kotest::RsaHandshakeServer::aesEcb(rawKey, m_cipher.publicAccountKey, true);
        header.setLengths(16);
    } else {
        header.setLengths(16);
        header.nSrcDataLen = 1;  // refused
    }
    sendRaw(frameOf(header, answerKey));
}

void ImServerConnection::answer(StepAction action, std::chrono::milliseconds delay,
                                std::vector<uint8_t> bytes, Stage next) {
    if (action == StepAction::kClose) return close();
    if (action == StepAction::kSilence) return;
    const bool ready = next == Stage::kReady;
    if (delay.count() == 0) {
        m_stage = next;
        if (ready) m_server.onConnected();  // counted before the client can see it
        sendRaw(std::move(bytes));
        return;
    }
    m_stage = next;
    m_delay.expires_after(delay);
    m_delay.async_wait([self = shared_from_this(), bytes = std::move(bytes),
                        ready](const boost::system::error_code& error) mutable {
        if (error || self->m_stage == Stage::kClosed) return;
        if (ready) self->m_server.onConnected();
        self->sendRaw(std::move(bytes));
    });
}

bool ImServerConnection::sendPacket(const std::string& packet,
                                    const kocore::IMV1Frame::DataOptions& options) {
    if (m_stage != Stage::kReady) return false;
    kocore::FrameBytes frame;
    const auto bytes =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
    if (threadCodec().encodeData(bytes, options, m_cipher, &frame) != kocore::IMV1Frame::kEncoded)
        return false;
    const auto all = frame.bytes();
    // A server's data frame: stage 7 with the flags as set; the client does not
    // read the version.
    sendRaw(std::vector<uint8_t>(all.begin(), all.end()));
    return true;
}

void ImServerConnection::sendRaw(std::vector<uint8_t> bytes) {
    if (m_stage == Stage::kClosed || m_muted || m_closeWhenWritten) return;
    const bool first = !m_repliedYet;
    m_repliedYet = true;
    if (first && m_listen.firstReplyVersion && bytes.size() >= 4)
        putWord(bytes, 0, *m_listen.firstReplyVersion);
    if (first && m_listen.shortFirstReply && bytes.size() > *m_listen.shortFirstReply) {
        bytes.resize(*m_listen.shortFirstReply);
        m_muted = true;
    }
    if (m_listen.closeAfterBytes && m_bytesQueued + bytes.size() >= *m_listen.closeAfterBytes) {
        bytes.resize(*m_listen.closeAfterBytes - m_bytesQueued);
        m_closeWhenWritten = true;
    }
    m_bytesQueued += bytes.size();
    const bool queued = !bytes.empty();
    if (queued) m_writes.push_back(std::move(bytes));
    if (first && m_listen.firstReplyDelay.count() > 0) {
        m_holding = true;
        m_firstReplyHold.expires_after(m_listen.firstReplyDelay);
        m_firstReplyHold.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            if (error || self->m_stage == Stage::kClosed) return;
            self->m_holding = false;
            self->writeOrClose();
        });
        return;
    }
    if (m_holding) return;  // the hold's end starts the writes
    // Otherwise a write is running, and its completion goes on with the queue.
    if ((queued && m_writes.size() == 1) || m_writes.empty()) writeOrClose();
}

void ImServerConnection::writeOrClose() {
    if (!m_writes.empty()) return write();
    if (m_closeWhenWritten) close();
}

void ImServerConnection::write() {
    boost::asio::async_write(
        m_socket, boost::asio::buffer(m_writes.front()),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
            if (error) return self->close();
            self->m_writes.pop_front();
            self->writeOrClose();
        });
}

void ImServerConnection::close() {
    if (m_stage == Stage::kClosed) return;
    m_stage = Stage::kClosed;
    m_delay.cancel();
    m_firstReplyHold.cancel();
    m_idle.cancel();
    m_cutter.reset();
    boost::system::error_code ignored;
    m_socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
    m_server.onClosed(m_id);
}

}  // namespace ko::imserver
