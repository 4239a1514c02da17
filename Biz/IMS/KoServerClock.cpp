// The server-aligned clock. The last stamp handed out is kept across a drop
// (serverTime 0): forgetting it there would let two calls in one millisecond
// return the same stamp, and so two offline messages the same id.
#include "Biz/IMS/KoServerClock.h"

#include "Biz/Log/LogHelper.h"

#include <ctime>
#include <string>

namespace ko {

namespace {

std::uint64_t koServerClockBootMs() {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

std::uint64_t koServerClockWallMs() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

KoServerClock::Sources KoServerClock::systemSources() {
    return {koServerClockBootMs, koServerClockWallMs};
}

KoServerClock::KoServerClock(Sources sources) : m_sources(std::move(sources)) {
    const Sources system = systemSources();
    if (!m_sources.bootMs) m_sources.bootMs = system.bootMs;
    if (!m_sources.wallMs) m_sources.wallMs = system.wallMs;
}

void KoServerClock::setServerTime(std::int64_t seconds) {
    std::uint64_t server = 0, client = 0, lastServer = 0, lastClient = 0;
    {
        std::lock_guard lock(m_lock);
        if (seconds <= 0) {
            m_serverTime = 0;
            m_clientTime = 0;
        } else {
            m_serverTime = static_cast<std::uint64_t>(seconds);
            m_clientTime = m_sources.bootMs();
            if (m_lastServerTime != 0 && m_lastClientTime != 0) {
                const auto serverDiff = static_cast<std::int64_t>(m_serverTime - m_lastServerTime);
                const auto clientDiff = static_cast<std::int64_t>(m_clientTime - m_lastClientTime) / 1000;
                LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag(__func__, __LINE__),
                                        "serverTime差值:" + std::to_string(serverDiff) +
                                            " clientTime差值:" + std::to_string(clientDiff) +
                                            " diff:" + std::to_string(serverDiff - clientDiff));
            }
            m_lastServerTime = m_serverTime;
            m_lastClientTime = m_clientTime;
        }
        server = m_serverTime;
        client = m_clientTime;
        lastServer = m_lastServerTime;
        lastClient = m_lastClientTime;
    }
    LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag(__func__, __LINE__),
                            "serverTime:" + std::to_string(server) + ";clientTime:" + std::to_string(client) +
                                ";lastServerTime:" + std::to_string(lastServer) +
                                ",lastClientTime:" + std::to_string(lastClient));
}

std::uint64_t KoServerClock::getLoginTime() const {
    std::lock_guard lock(m_lock);
    return m_serverTime;
}

std::uint64_t KoServerClock::clientTime() const {
    std::lock_guard lock(m_lock);
    return m_clientTime;
}

std::uint64_t KoServerClock::getLastLoginTime() const {
    std::lock_guard lock(m_lock);
    return m_lastServerTime;
}

std::uint64_t KoServerClock::getLastClientTime() const {
    std::lock_guard lock(m_lock);
    return m_lastClientTime;
}

std::uint64_t KoServerClock::getClientAbsoluteTime() const {
    return m_sources.bootMs();
}

std::uint64_t KoServerClock::getTimeCostSinceLogin() const {
    const std::uint64_t now = m_sources.bootMs();
    std::lock_guard lock(m_lock);
    return now - m_clientTime;
}

std::uint64_t KoServerClock::getTimestampMs() {
    std::lock_guard lock(m_lock);
    std::uint64_t s = m_serverTime;
    std::uint64_t c = m_clientTime;
    if (s == 0) {
        s = m_lastServerTime;
        c = m_lastClientTime;
    }
    std::uint64_t t = 0;
    if (s == 0) {
        t = m_sources.wallMs();
    } else {
        const std::uint64_t n = m_sources.bootMs();
        const auto d = static_cast<std::int64_t>(n - c);
        const auto wallS = static_cast<std::int64_t>(m_sources.wallMs() / 1000);
        if (d > static_cast<std::int64_t>(kSuspiciousElapsedMs) &&
            wallS - static_cast<std::int64_t>(s) < kSuspiciousWallSkewS)
            LogHelper::logWithLevel(LogHelper::kWarning, LogHelper::tag(__func__, __LINE__),
                                    "mach_absolute_time maybe bug server=" + std::to_string(s) +
                                        " now=" + std::to_string(n) + " base=" + std::to_string(c));
        t = static_cast<std::uint64_t>(static_cast<std::int64_t>(s * 1000) + d);
    }
    // A step back is judged by the source's own readings, not by the last
    // stamp: more than a thousand stamps within one millisecond push the last
    // stamp a second ahead, and must not be taken for a step back (that would
    // hand out the same stamps again).
    const std::uint64_t m = m_lastMaxTime;
    const bool steppedBack = t + kStepBackMs <= m_lastRawTime;
    const std::uint64_t result = (t > m || steppedBack) ? t : m + 1;
    m_lastMaxTime = result;
    m_lastRawTime = t;
    return result;
}

std::chrono::system_clock::time_point KoServerClock::getTime() {
    const double seconds = (static_cast<double>(getTimestampMs()) + 0.01) / 1000.0;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

std::uint64_t KoServerClock::generateSBaseMsgId() {
    return getTimestampMs() << kMsgIdShift;
}

}  // namespace ko
