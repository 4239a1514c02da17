// The pre-login exchange. A fresh 16-byte raw key, sealed with the built-in
// public-account RSA key, travels in front of the request and encrypts it
// (AES-ECB, last block zero-filled); the answer comes back under the same key:
// a big-endian 32-bit result, then a text up to the first zero byte.
//
// The exchange is bounded on every side: a request text longer than 4,096
// bytes after filling is refused before anything is opened, an answer frame
// announcing more than 1,000 bytes is refused as soon as its header is in,
// and the whole exchange ends after 34 seconds even when a server keeps
// trickling bytes that never complete a frame (the read time-out only covers
// the wait for the first bytes).
//
// Request frame: the IMV1 header (type 20, stage 7, no flags, all three
// lengths P), the 128-byte sealed key, the encrypted text; P is the two
// blocks' length.
#include "netdetect/KoboxUtils.h"

#include "transport/IpItem.h"
#include "transport/KoConnection.h"
#include "util/KoCoreLog.h"
#include "wire/IMV1Frame.h"

#include <array>
#include <cstring>
#include <vector>

namespace kocore::kobox {

const char* const prelogin_version = "1.0.0.0";

namespace {

constexpr int kOrder = 10;
constexpr int kIgnored = 300;
constexpr int kMaxPort = 65535;
constexpr std::size_t kResultSize = 4;

uint32_t big32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

}  // namespace

// ---- listener ----

ConnectionListener::ConnectionListener(bool& done, std::unique_ptr<char[]> request, int requestLength,
                                       IMRSA& keys, int& result)
    : m_done(done),
      m_request(std::move(request)),
      m_requestLength(requestLength),
      m_keys(keys),
      m_result(result) {}

void ConnectionListener::socketConnect(IConnection* connection, int result, int) {
    PrintLogD("socketConnect wh: %s result:%d", connection->ip().c_str(), result);
    if (result != kConnectionConnected) {
        m_done = true;
        m_result = kPreLoginSendFailed;
        return;
    }
    if (!connection->sendData(std::move(m_request), m_requestLength, KoboxUtils::kWriteTimeoutSec, 0)) {
        // Without the request no answer can come: end now rather than wait out the read time-out.
        PrintLogI("kobox: the request could not be sent");
        m_done = true;
        m_result = kPreLoginSendFailed;
        connection->disconnectFromHost();
        return;
    }
    connection->asyncReadWithTimeout(KoboxUtils::kReadTimeoutSec, 1);
}

void ConnectionListener::socketError(IConnection* connection, int code, int,
                                     const boost::system::error_code& error) {
    PrintLogI("kobox socketError result: %d", code);
    PrintLogD("kobox socketError  who: %s result: %d error: %s", connection->ip().c_str(), code,
              error ? error.message().c_str() : "");
    m_result = kPreLoginLinkError;
    if (code != 0) m_done = true;
}

void ConnectionListener::onServerData(IConnection* connection, char* data, int length, int) {
    PrintLogD("onServerData len: %d buf: %.*s", length, length > 0 ? length : 0, data);
    if (m_done || m_ignoring || length <= 0) return;
    if (m_received.SaveInfo(data, length) != 0) {
        PrintLogE("kobox: no room for the answer");
        m_result = kPreLoginLinkError;
        m_done = true;
        connection->disconnectFromHost();
        return;
    }
    m_receivedCount += static_cast<uint32_t>(length);
    if (m_receivedCount < IMV1Header::kSize) return;

    const IMV1Header header = IMV1Header::read(m_received.data());
    if (header.messageType() != IMV1Header::kTypePreLoginAnswer) {
        // It stays at the front of the buffer, so nothing after it can be read as an answer.
        PrintLogI("kobox: frame of type %u is not an answer; ignored", header.messageType());
        m_ignoring = true;
        return;
    }
    if (header.nDestDataLen > KoboxUtils::kMaxAnswer) {
        PrintLogW("kobox: answer of %u bytes refused", header.nDestDataLen);
        m_result = kPreLoginLinkError;
        m_done = true;
        connection->disconnectFromHost();
        return;
    }
    if (m_receivedCount < header.frameSize()) return;
    openAnswer(connection, header.nDestDataLen);
}

void ConnectionListener::openAnswer(IConnection* connection, uint32_t payloadLength) {
    std::array<uint8_t, KoboxUtils::kMaxAnswer> plain{};
    std::size_t plainLength = 0;
    const auto* payload = reinterpret_cast<const uint8_t*>(m_received.data()) + IMV1Header::kSize;
    m_keys.aesDecrptData_PA({payload, payloadLength}, plain, &plainLength);
    if (plainLength == 0) {
        m_result = kPreLoginNoKey;
    } else if (plainLength >= kResultSize) {
        m_result = static_cast<int>(big32(plain.data()));
        const auto* text = reinterpret_cast<const char*>(plain.data()) + kResultSize;
        m_answer.assign(text, strnlen(text, plainLength - kResultSize));
    }
    m_done = true;
    connection->disconnectFromHost();
}

// ---- exchange ----

KoboxUtils::KoboxUtils() : m_keys(std::make_unique<IMRSA>()) {
    init();
}

KoboxUtils::KoboxUtils(const IMRSAKeys& keys) : m_keys(std::make_unique<IMRSA>(keys)) {
    init();
}

KoboxUtils::~KoboxUtils() {
    deInit();
}

void KoboxUtils::init() {
    if (!m_deInit) deInit();
    m_connection = std::make_shared<KoConnection>(m_io);
    m_deInit = false;
}

void KoboxUtils::deInit() {
    if (m_deInit) return;
    m_connection->deInit();
    m_connection.reset();
    m_deInit = true;
}

int KoboxUtils::getRequestString(const char* first, const char* second, std::span<char> buffer, int& length) {
    length = 0;
    const std::string text = std::string(prelogin_version) + "," + first + "," + second;
    const std::size_t filled = (text.size() + IMRSA::kBlock - 1) / IMRSA::kBlock * IMRSA::kBlock;
    if (filled > kMaxRequestBlock) {
        PrintLogW("kobox: request of %zu bytes refused", text.size());
        return kPreLoginBadArgument;
    }
    if (m_keys->generateNRawKey() != 0) return kPreLoginSendFailed;
    std::vector<uint8_t> keyBlock;
    const auto raw = m_keys->publicAccountRawKey();
    if (m_keys->RSAEncryptKey1(raw, &keyBlock) != 0) return kPreLoginSendFailed;

    const std::size_t payload = keyBlock.size() + filled;
    if (IMV1Header::kSize + payload > buffer.size()) return kPreLoginSendFailed;
    auto* out = reinterpret_cast<uint8_t*>(buffer.data());
    std::size_t sealed = 0;
    const int encrypted =
        m_keys->aesEncryptKey_PA_Request({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                         {out + IMV1Header::kSize + keyBlock.size(), filled}, &sealed);
    if (encrypted != 0 || sealed != filled) return kPreLoginSendFailed;

    IMV1Header header;
    header.ctFlag = IMV1Header::kTypePreLoginRequest << 6 | IMV1Header::kStageData;
    header.setLengths(static_cast<uint32_t>(payload));
    header.write(out);
    std::memcpy(out + IMV1Header::kSize, keyBlock.data(), keyBlock.size());
    length = static_cast<int>(IMV1Header::kSize + payload);
    return 0;
}

int KoboxUtils::preKoBoxLogin(const char* host, int port, const char* first, const char* second, char* out,
                              int capacity) {
    if (!host || !first || !second || !out || port <= 0 || port > kMaxPort || capacity < 0)
        return kPreLoginBadArgument;
    auto frame = std::make_unique<char[]>(kFrameBuffer);
    int length = 0;
    if (const int built = getRequestString(first, second, {frame.get(), kFrameBuffer}, length); built != 0)
        return built;

    m_done = false;
    m_result = kPreLoginNoAnswer;
    ConnectionListener listener(m_done, std::move(frame), length, *m_keys, m_result);
    if (m_deInit) init();
    m_connection->init(host, port, IpItem::kFixed, kOrder, kConnectTimeoutSec, kIgnored);
    m_connection->setSecondLength(m_secondLength);
    m_connection->setListener(&listener);
    m_connection->connectToHost();

    m_io.restart();
    m_io.run_until(std::chrono::steady_clock::now() + m_secondLength * kDeadlineSec);
    if (!m_io.stopped()) {
        // Still open at the deadline: close it and let the aborted operations drain.
        PrintLogI("kobox: no answer within %d s", kDeadlineSec);
        m_result = kPreLoginLinkError;
        m_done = true;
        deInit();
        m_io.run();
    }
    if (m_connection) m_connection->setListener(nullptr);

    const std::string& answer = listener.answer();
    if (answer.size() > static_cast<std::size_t>(capacity)) {
        m_result = kPreLoginAnswerTooLong;
        return m_result;
    }
    std::memset(out, 0, static_cast<std::size_t>(capacity));
    std::memcpy(out, answer.data(), answer.size());
    return m_result;
}

int preKoBoxLogin(const char* host, int port, const char* first, const char* second, char* out,
                  int capacity) {
    KoboxUtils exchange;
    return exchange.preKoBoxLogin(host, port, first, second, out, capacity);
}

}  // namespace kocore::kobox
