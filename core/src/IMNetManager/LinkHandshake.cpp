// The client's half of the link handshake (S1 to S4), fast login and the
// public-account login exchange, as byte layouts and checks. The cryptography
// is IMRSA's; the socket link sends what is built here and moves its states.
//
// Every length a server frame announces is checked against the bytes that
// arrived before anything reads behind it. A step whose key work fails ends
// the handshake, so the link never runs on a half-made key: a server key that
// does not open (S2), a client key that cannot be sealed (S3) or a session key
// that does not open (S4). Session ids and keys never reach the log.
#include "IMNetManager/LinkHandshake.h"

#include "IMNetManager/HandshakeLayout.h"

#include "KoCoreTypes.h"
#include "LogId.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kocore {
namespace {

constexpr uint32_t kS1Flag = 0x00;
constexpr uint32_t kS3Flag = 0x02;
constexpr uint32_t kPublicAccountLoginFlag = 0x447;  // type 17, stage 7
static_assert(S1Layout::kBlockSize == LinkHandshake::kSessionBlockSize &&
              S4Layout::kKeySeedSize == LinkHandshake::kKeySeedSize);

uint32_t wordAt(std::span<const uint8_t> p, std::size_t at) {
    return IMV1Header::loadWord(&p[at]);
}

void putWord(uint8_t* p, uint32_t value) {
    IMV1Header::storeWord(p, value);
}

// At most `limit` bytes of `text`; the field around it is zero already.
void putText(uint8_t* p, const std::string& text, std::size_t limit) {
    std::memcpy(p, text.data(), std::min(limit, text.size()));
}

// The device text cut to at most kMaxDeviceText bytes, at a UTF-8 character
// boundary, so its length and terminator fit the one length byte of S1.
std::string cutDeviceText(const std::string& device) {
    if (device.size() <= LinkHandshake::kMaxDeviceText) return device;
    std::size_t end = LinkHandshake::kMaxDeviceText;
    while (end > 0 && (static_cast<uint8_t>(device[end]) & 0xC0) == 0x80) --end;
    return device.substr(0, end);
}

// The payload of a whole frame whose header passed the checks of its step.
std::span<const uint8_t> payloadOf(std::span<const uint8_t> frame, const IMV1Header& h) {
    return frame.subspan(IMV1Header::kSize, h.nDestDataLen);
}

// The checks S2 and S4 share: version, tag, stage, and a key length that fits.
bool headerFits(std::span<const uint8_t> frame, const IMV1Header& h, uint32_t stage, std::size_t fixed,
                std::size_t keyLengthAt) {
    if (frame.size() < h.frameSize() || h.nVer != IMV1Header::kVersion || h.nTag != IMV1Header::kTag ||
        h.conFlag() != stage || h.nDestDataLen < fixed)
        return false;
    const uint64_t keyLength = wordAt(payloadOf(frame, h), keyLengthAt);
    return keyLength + fixed <= h.nDestDataLen;
}

void logHeader(const char* step, const IMV1Header& h, uint32_t keyLength) {
    PrintLogD("\n%s: nVer=0x%x, nTag=0x%x, nConFlag=%u, nDestDataLen=%u, key len=%u", step, h.nVer, h.nTag,
              h.conFlag(), h.nDestDataLen, keyLength);
}

}  // namespace

LinkHandshake::S1Inputs LinkHandshake::S1Inputs::fromCache() {
    S1Inputs in;
    in.fastLogin = KoCoreConfig::instance()->isEnableFastLogin() != 0;
    DataCenter::loginReq().read([&](const LoginREQ& req) {
        in.imversion = req.imversion;
        in.clientType = req.client_type;
        in.platform = req.platform;
        in.device = req.device;
        in.kickout = req.kickout;
        return 0;
    });
    in.sessionId =
        DataCenter::extension().read([](const LoginAckExtension& ext) { return ext.sessionIdText(); });
    return in;
}

LinkHandshake::LinkHandshake(IMRSA& rsa) : m_rsa(rsa) {}

FrameBytes LinkHandshake::buildS1(const S1Inputs& in, const Peer& peer) {
    PrintLogI("\n[%s] begin login to server...\r\n", GetNowTime1().c_str());
    const bool withSession = in.fastLogin && in.sessionId.size() == LoginAckExtension::kSessionIdChars;
    std::vector<uint8_t> payload(S1Layout::kFixedSize, 0);
    payload[S1Layout::kModeAt] = in.fastLogin ? 2 : 3;
    payload[S1Layout::kVariantAt] = 2;
    if (withSession) {
        const std::string device = cutDeviceText(in.device);
        const auto deviceDataLen = static_cast<uint8_t>(device.size() + 1);
        putWord(&payload[S1Layout::kConnectTypeAt], in.kickout == "false" ? 1 : 0);
        putWord(&payload[S1Layout::kSessionDataLenAt],
                static_cast<uint32_t>(kSessionBlockSize + deviceDataLen));
        payload.resize(S1Layout::kFixedSize + kSessionBlockSize + deviceDataLen, 0);
        uint8_t* block = &payload[S1Layout::kFixedSize];
        putText(block + S1Layout::kImVersionAt, in.imversion, S1Layout::kImVersionSize);
        block[S1Layout::kClientTypeAt] =
            static_cast<uint8_t>(std::strtol(in.clientType.c_str(), nullptr, 10));
        putText(block + S1Layout::kPlatformAt, in.platform, S1Layout::kPlatformSize);
        putText(block + S1Layout::kSessionIdAt, in.sessionId, LoginAckExtension::kSessionIdChars);
        block[S1Layout::kDeviceDataLenAt] = deviceDataLen;
        std::memcpy(block + kSessionBlockSize, device.data(), device.size());
        PrintLogD(
            "\nS1 session block: connect type %d, imversion %s, client type %d, platform %s, device len %d, "
            "device %s",
            in.kickout == "false" ? 1 : 0, in.imversion.c_str(), block[S1Layout::kClientTypeAt],
            in.platform.c_str(), deviceDataLen, device.c_str());
        PrintLogI("\nS1(with session)----->\r\n");
    } else {
        PrintLogI("\nS1-----> %s:%d\r\n", peer.host.c_str(), peer.port);
    }
    IMV1Header header;
    header.ctFlag = kS1Flag;
    header.setLengths(static_cast<uint32_t>(payload.size()));
    return FrameBytes::make(header, payload);
}

LinkHandshake::S2Outcome LinkHandshake::handleS2Data(std::span<const uint8_t> frame, FrameBytes* s3) {
    *s3 = FrameBytes{};
    if (frame.size() < IMV1Header::kSize) return S2Outcome::kFailed;
    const IMV1Header h = IMV1Header::read(frame.data());
    PrintLogI("\n[%s] S2 <----- %s:%d\r\n", GetNowTime1().c_str(), m_peer.host.c_str(), m_peer.port);
    if (!headerFits(frame, h, IMV1Header::kStageS2, S2Layout::kFixedSize, S2Layout::kKeyDataLenAt) ||
        payloadOf(frame, h)[S2Layout::kMarkerAt] != S2Layout::kMarker) {
        PrintLogE("kosocket, line %d ", __LINE__);
        return S2Outcome::kFailed;
    }
    const std::span<const uint8_t> payload = payloadOf(frame, h);
    const uint32_t keyLength = wordAt(payload, S2Layout::kKeyDataLenAt);
    logHeader("S2", h, keyLength);
    if (wordAt(payload, S2Layout::kFastLoginAt) == 1 && h.isEncrypted()) {
        if (tryFastLogin(payload)) return S2Outcome::kFastLogin;
    }

    if (m_rsa.saveS2Data(payload[S2Layout::kRootKeyIndexAt], wordAt(payload, S2Layout::kKeyBitsAt),
                         payload.subspan(S2Layout::kFixedSize, keyLength)) != 0) {
        PrintLogE("get S2 ERROR, The Server is Fake?!!!, line %d ", __LINE__);
        return S2Outcome::kFailed;
    }
    std::vector<uint8_t> key;
    if (m_rsa.getS3Data(&key) != 0 || key.empty()) {
        PrintLogE("\nS3: the client key could not be sealed, line %d ", __LINE__);
        return S2Outcome::kFailed;
    }
    std::vector<uint8_t> body(S3Layout::kFixedSize, 0);
    putWord(&body[S3Layout::kKeyLenAt], static_cast<uint32_t>(key.size()));
    body.insert(body.end(), key.begin(), key.end());
    IMV1Header header;
    header.ctFlag = kS3Flag;
    header.setLengths(static_cast<uint32_t>(body.size()));
    *s3 = FrameBytes::make(header, body);
    PrintLogI("\n[%s] S3-----> %s:%d\r\n", GetNowTime1().c_str(), m_peer.host.c_str(), m_peer.port);
    return S2Outcome::kSendS3;
}

bool LinkHandshake::tryFastLogin(std::span<const uint8_t> payload) {
    const std::span<const uint8_t> sealed = payload.subspan(S2Layout::kFixedSize);
    std::vector<uint8_t> plain(sealed.size(), 0);
    std::size_t length = 0;
    const int rc = m_rsa.aesDecrptDatawithType(sealed, plain, &length, IMRSA::kSessionKey);
    if (rc != 0 || length <= LoginAckExtension::kSessionIdChars) {
        PrintLogW("\nS2: session id length illegal (%zu), normal login follows", rc == 0 ? length : 0);
        return false;
    }
    const std::string id(reinterpret_cast<const char*>(plain.data()), LoginAckExtension::kSessionIdChars);
    DataCenter::extension().update([&](LoginAckExtension& ext) { return ext.setSessionId(id); });
    PrintLogI("\nconnected to ko server(fast login)!");
    return true;
}

bool LinkHandshake::handleS4Data(std::span<const uint8_t> frame) {
    if (frame.size() < IMV1Header::kSize) return false;
    const IMV1Header h = IMV1Header::read(frame.data());
    PrintLogI("\n[%s] S4 <----- %s:%d\r\n", GetNowTime1().c_str(), m_peer.host.c_str(), m_peer.port);
    if (!headerFits(frame, h, IMV1Header::kStageS4, S4Layout::kFixedSize, S4Layout::kSealedKeyLenAt)) {
        PrintLogE("kosocket, line %d ", __LINE__);
        return false;
    }
    const std::span<const uint8_t> payload = payloadOf(frame, h);
    const uint32_t keyLength = wordAt(payload, S4Layout::kSealedKeyLenAt);
    logHeader("S4", h, keyLength);

    const long long logId = h.logId();
    logid::set_base_logid(logId);
    PrintLogI("logid(S4) <= %s (is %s)", logid::to_string(logId).c_str(),
              (h.nLogIdHigh & 0x80000000u) ? "global" : "local");

    std::copy_n(payload.begin() + S4Layout::kKeySeedAt, S4Layout::kKeySeedSize, m_keySeed.begin());
    if (m_rsa.saveS4Data(payload.subspan(S4Layout::kFixedSize, keyLength)) == -1) {
        PrintLogE("kosocket, line %d ", __LINE__);
        return false;
    }
    const int s4Interval = static_cast<int>(wordAt(payload, S4Layout::kKeepAliveAt));
    PrintLogI("s4 keepalive interval: %d", s4Interval);
    const std::span<const uint8_t> settings = payload.subspan(S4Layout::kFixedSize + keyLength);
    parserKeepAliveData(reinterpret_cast<const char*>(settings.data()), settings.size());

    // A bound of 0 or less (absent, or a word past 2^31) would stop the
    // heartbeat altogether; only positive bounds lower the 270 s ceiling.
    int keepAlive = kMaxKeepAlive;
    if (s4Interval > 0) keepAlive = std::min(keepAlive, s4Interval);
    if (m_intervals.sign > 0) keepAlive = std::min(keepAlive, m_intervals.sign);
    m_intervals.keepAlive = keepAlive;
    DataCenter::extension().update([&](LoginAckExtension& ext) {
        ext.keep_alive = keepAlive;
        ext.echo_time = m_intervals.echoTimeout;
        ext.sign_time = m_intervals.sign;
        return 0;
    });
    PrintLogI("\nconnected to ko server!\r\n");
    return true;
}

void LinkHandshake::parserKeepAliveData(const char* text, std::size_t length) {
    if (length == 0) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(text, length)) {
        PrintLogE("kosocket, line %d ", __LINE__);
        return;
    }
    const pugi::xml_node config = doc.child("ts_config");
    if (!config) {
        PrintLogE("kosocket, line %d ", __LINE__);
        return;
    }
    if (const pugi::xml_node heartbeat = config.child("heartbeat")) {
        m_intervals.sign = heartbeat.attribute("sign_interval").as_int(0);
        const int echo = heartbeat.attribute("echo_timeout").as_int(0);
        PrintLogI("s4 signtime interval: %d", m_intervals.sign);
        PrintLogI("s4 echotime interval: %d", echo);
        m_intervals.echoTimeout = m_intervals.defaultEchoTimeout = kEchoAfterS4;
    }
    if (const pugi::xml_attribute value = config.child("sessionid").attribute("value")) {
        const std::string id = value.as_string();
        const bool stored =
            DataCenter::extension().update([&](LoginAckExtension& ext) { return ext.setSessionId(id); });
        if (!stored)
            PrintLogW("s4: illegal sesion id length=%d, ignore session id", static_cast<int>(id.size()));
    }
}

FrameBytes LinkHandshake::login_to_public_account(std::span<const uint8_t> token, long long logId) {
    if (logId == 0) logId = logid::next_logid();
    PrintLogI("\nlogin to public account, logid=%llu, token len=%zu", static_cast<unsigned long long>(logId),
              token.size());
    std::vector<uint8_t> sealedKey;
    if (m_rsa.generateNRawKey() != 0 || m_rsa.RSAEncryptKey1(m_rsa.publicAccountRawKey(), &sealedKey) != 0) {
        PrintLogE("\nlogin public account: the request key could not be made, logid=%llu",
                  static_cast<unsigned long long>(logId));
        return {};
    }
    std::vector<uint8_t> sealedToken((token.size() + 15) / 16 * 16);
    std::size_t tokenLength = 0;
    if (m_rsa.aesEncryptKey_PA_Request(token, sealedToken, &tokenLength) != 0) {
        PrintLogE("\nlogin public account: the token could not be sealed, logid=%llu",
                  static_cast<unsigned long long>(logId));
        return {};
    }
    sealedKey.insert(sealedKey.end(), sealedToken.begin(),
                     sealedToken.begin() + static_cast<long>(tokenLength));
    IMV1Header header;
    header.ctFlag = kPublicAccountLoginFlag;
    header.setLengths(static_cast<uint32_t>(sealedKey.size()));
    header.setLogId(logId);
    return FrameBytes::make(header, sealedKey);
}

int LinkHandshake::receivePublicAccountLoginResponse(std::span<const uint8_t> frame, long long logId) {
    PrintLogI("\nEnter KoSocket::receivePublicAccountLoginResponse, logid=%llu",
              static_cast<unsigned long long>(logId));
    const IMV1Header h = frame.size() >= IMV1Header::kSize ? IMV1Header::read(frame.data()) : IMV1Header{};
    const bool whole = frame.size() >= IMV1Header::kSize + IMRSA::kPublicAccountKeySize;
    if (!whole || h.nSrcDataLen == 1 || h.nDestDataLen != IMRSA::kPublicAccountKeySize ||
        m_rsa.aesDecrptData_PA_Resp(frame.subspan(IMV1Header::kSize, IMRSA::kPublicAccountKeySize)) != 0) {
        PrintLogE("\nlogin public account failed, logid=%llu, srclen : %d",
                  static_cast<unsigned long long>(logId), static_cast<int>(h.nSrcDataLen));
        return KOCORE_EVT_PUBLIC_LOGIN_FAILED;
    }
    return KOCORE_EVT_PUBLIC_LOGIN_OK;
}

void LinkHandshake::getKeySeed(uint8_t* out) const {
    std::copy(m_keySeed.begin(), m_keySeed.end(), out);
}

void LinkHandshake::reset() {
    m_keySeed.fill(0);
}

}  // namespace kocore
