// The link heartbeat. While the link is connected a heartbeat goes out one
// keep-alive interval after the link connected or after the last echo, and
// the server must answer within the echo time-out; any received bytes count
// as an answer. A missing answer is reported once (socketHeartbeatTimeOut);
// the link itself stays up and the owner decides.
//
//   connected ─(keep-alive timer)─> heartbeat sent, echo timer waiting
//        ^                                  │ echo            │ silence
//        └──────── keep-alive timer <───────┘                 v
//                                                   socketHeartbeatTimeOut
//
// Everything here runs on the I/O thread. Times are counted in link-seconds
// (setSecondLength) on the monotonic clock, so a wall-clock jump neither
// fires nor delays a time-out. A keep-alive interval or echo time-out that is
// not positive falls back to 270 s / 10 s: a zero would switch the heartbeat
// or its watch off and a dead link would never be noticed.
#include "IMNetManager/KoSocket.h"

#include "LogId.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"
#include "transport/KoSession.h"
#include "util/KoCoreLog.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kocore {

namespace {

constexpr uint32_t kHeartbeatFlag = 0x25;                 // stage 5, heartbeat bit
constexpr uint32_t kSecondPlatformHeartbeatFlag = 0x4E5;  // and type 19

}  // namespace

int KoSocket::effectiveKeepAlive() const {
    const int keepAlive = m_handshake ? m_handshake->intervals().keepAlive : 0;
    return keepAlive > 0 ? keepAlive : kFallbackKeepAliveSec;
}

int KoSocket::effectiveEchoTimeout() const {
    const int echo = m_handshake ? m_handshake->intervals().echoTimeout : 0;
    return echo > 0 ? echo : kFallbackEchoTimeoutSec;
}

int64_t KoSocket::secondsSince(Clock::time_point stamp) const {
    return (Clock::now() - stamp) / m_secondLength;
}

void KoSocket::arm(Deadline& deadline, int seconds,
                   void (KoSocket::*handler)(uint64_t, const boost::system::error_code&)) {
    const uint64_t generation = ++deadline.generation;
    deadline.timer.expires_after(m_secondLength * seconds);
    deadline.timer.async_wait(
        [weak = weak_from_this(), generation, handler](const boost::system::error_code& error) {
            if (const auto self = weak.lock()) ((*self).*handler)(generation, error);
        });
}

void KoSocket::disarm(Deadline& deadline) {
    ++deadline.generation;
    deadline.timer.cancel();
}

void KoSocket::startKeepAliveCycle() {
    setupKeepAliveTimer(effectiveKeepAlive());
}

void KoSocket::notifiedSendKeepAlive(int seconds) {
    if (m_deinited.load()) return;
    post([seconds](KoSocket& link) { link.sendKeepAliveAndWaitResponse(seconds); });
}

void KoSocket::setupKeepAliveTimer(int seconds) {
    if (m_deinited.load() || !m_keepAliveTimer) return;
    PrintLogI("\nsetup keep alive timer: %ds\r\n", seconds);
    if (m_state.load() != kConnected) return;
    m_lastSend = Clock::now();
    if (seconds > 0) arm(*m_keepAliveTimer, seconds, &KoSocket::keepAliveTimerHandler);
}

void KoSocket::keepAliveTimerHandler(uint64_t generation, const boost::system::error_code& error) {
    if (m_deinited.load() || !m_keepAliveTimer) return;
    if (error || generation != m_keepAliveTimer->generation) {
        PrintLogD("\nkeep alive timer was cancelled\r\n");
        return;
    }
    PrintLogI("\nkeep alive timer timeout\r\n");
    if (m_state.load() != kConnected) return;
    const int64_t remaining = effectiveKeepAlive() - secondsSince(m_lastSend);
    if (remaining > 0) {
        arm(*m_keepAliveTimer, static_cast<int>(remaining), &KoSocket::keepAliveTimerHandler);
        return;
    }
    sendKeepAliveAndWaitResponse(0);
    m_lastSend = Clock::now();
}

void KoSocket::sendKeepAliveAndWaitResponse(int seconds) {
    if (m_deinited.load() || !m_handshake) return;
    DoSendKeepAlive();
    LinkHandshake::Intervals& intervals = m_handshake->intervals();
    if (seconds == 0) {
        intervals.echoTimeout = intervals.defaultEchoTimeout;
    } else if (seconds >= 1 && seconds <= kMaxQuickTestSec) {
        PrintLogI("\n KoSocket::sendKeepAliveAndWaitResponse(), do quickTestAlive, TimerInterval: %d",
                  seconds);
        intervals.echoTimeout = seconds;
    } else {
        PrintLogW(
            "\n KoSocket::sendKeepAliveAndWaitResponse(), do not quickTestAlive, invalid TimerInterval: %d",
            seconds);
        return;
    }
    setupKeepAliveResponseTimer(effectiveEchoTimeout());
}

void KoSocket::DoSendKeepAlive() {
    if (m_deinited.load()) return;
    // The few fields a heartbeat needs are read under their records' locks;
    // neither the extension nor the login request is copied whole.
    std::array<char, sizeof(LoginAckExtension::sessionid)> sessionId{};
    const uint32_t length = DataCenter::extension().read([&](const LoginAckExtension& ext) -> uint32_t {
        if (!ext.hasSessionId()) return 0;
        std::memcpy(sessionId.data(), ext.sessionid, sessionId.size());
        return std::min<uint32_t>(ext.sessionidlength, sessionId.size());
    });
    const bool secondPlatform =
        DataCenter::loginReq().read([](const LoginREQ& req) { return req.targetserver == 1; });
    IMV1Header header;
    header.nVer = KoCoreConfig::instance()->isEnableFastLogin() ? IMV1Header::kFastLoginHeartbeatVersion
                                                                : IMV1Header::kVersion;
    header.ctFlag = secondPlatform ? kSecondPlatformHeartbeatFlag : kHeartbeatFlag;
    header.setLengths(length);
    header.setLogId(logid::next_logid());
    FrameBytes frame = FrameBytes::make(
        header, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(sessionId.data()), length));
    PrintLogI("\nsend one heartbeat packet\r\n");
    std::shared_ptr<KoSession> session;
    {
        std::lock_guard lock(m_stateLock);
        session = m_session;
    }
    if (!session) return;
    const int size = static_cast<int>(frame.size);
    session->sendData(std::move(frame.data), size, kHandshakeWriteTimeoutSec, 0);
}

void KoSocket::setupKeepAliveResponseTimer(int seconds) {
    if (m_deinited.load() || !m_echoTimer) return;
    PrintLogI("\nsetup keep alive response timer\r\n");
    if (m_state.load() != kConnected) return;
    m_lastRecv = Clock::now();
    if (seconds > 0) arm(*m_echoTimer, seconds, &KoSocket::keepAliveEchoTimerHandler);
}

void KoSocket::keepAliveEchoTimerHandler(uint64_t generation, const boost::system::error_code& error) {
    if (m_deinited.load() || !m_echoTimer) return;
    if (error || generation != m_echoTimer->generation) {
        PrintLogD("\nkeep alive echo timer was cancelled\r\n");
        return;
    }
    const int state = m_state.load();
    PrintLogI("\nkeep alive echo timer timeout (state=%d)\r\n", state);
    if (state != kConnected) return;
    const int64_t elapsed = secondsSince(m_lastRecv);
    const int echo = effectiveEchoTimeout();
    if (elapsed >= 0 && elapsed < echo) {
        // Bytes arrived since the heartbeat: they count as life.
        arm(*m_echoTimer, static_cast<int>(echo - elapsed), &KoSocket::keepAliveEchoTimerHandler);
        return;
    }
    toDelegate([](KoSocketDelegate& d) { d.socketHeartbeatTimeOut(); });
}

void KoSocket::receiveKeepAliveEcho(long long logId) {
    if (m_deinited.load()) return;
    PrintLogI("\nreceive heartbeat packet, logid=%llu", static_cast<unsigned long long>(logId));
    if (m_echoTimer) disarm(*m_echoTimer);
    setupKeepAliveTimer(effectiveKeepAlive());
}

// ---- handshake answers ----

void KoSocket::armHandshakeTimer() {
    if (m_deinited.load() || !m_handshakeTimer) return;
    arm(*m_handshakeTimer, kHandshakeAnswerTimeoutSec, &KoSocket::handshakeTimerHandler);
}

void KoSocket::disarmHandshakeTimer() {
    if (m_handshakeTimer) disarm(*m_handshakeTimer);
}

void KoSocket::handshakeTimerHandler(uint64_t generation, const boost::system::error_code& error) {
    if (m_deinited.load() || !m_handshakeTimer) return;
    if (error || generation != m_handshakeTimer->generation) return;
    const int state = m_state.load();
    if (state != kS1Sent && state != kS3Sent) return;
    PrintLogE("\nkosocket: no handshake answer within %d s (state=%d)", kHandshakeAnswerTimeoutSec, state);
    closeWithError(KOCORE_LOGIN_CONNECTION_FAILED);
}

}  // namespace kocore
