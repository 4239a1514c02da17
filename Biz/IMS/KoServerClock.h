// ko::KoServerClock: the application's "now" in server time. Each login hands
// in the server's time (seconds since 1970); from then on the time is that
// value plus the time elapsed since the computer booted (CLOCK_BOOTTIME), so
// wall-clock changes and suspend do not disturb it. Time stamps are strictly
// increasing while they stay within a second of the last one handed out, so
// two message ids made in one millisecond still differ.
//
// Both time sources are injected so tests can move and step them back.
//
// Thread affinity: every member is safe from any thread; one lock guards the
// fields and the last time stamp for the whole of each computation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ko {

class KoServerClock {
public:
    // Milliseconds of a time source.
    using MsSource = std::function<std::uint64_t()>;
    struct Sources {
        MsSource bootMs;  // milliseconds since the computer booted
        MsSource wallMs;  // milliseconds since 1970
    };

    // A stamp d ms after the server time is doubted when d exceeds this while
    // the wall clock agrees with the server time (about 27.8 hours).
    static constexpr std::uint64_t kSuspiciousElapsedMs = 100000000;
    static constexpr std::int64_t kSuspiciousWallSkewS = 100000;
    // A reading this far below the previous reading means the source stepped
    // back: the stamp is taken as it is instead of being pushed above the last one.
    static constexpr std::uint64_t kStepBackMs = 1000;
    static constexpr int kMsgIdShift = 20;

    // No sources: CLOCK_BOOTTIME and the system clock.
    explicit KoServerClock(Sources sources = {});

    static Sources systemSources();

    // The server's time of a login, in seconds; 0 or less forgets it (the
    // previous login's pair stays).
    void setServerTime(std::int64_t seconds);
    std::uint64_t getLoginTime() const;
    std::uint64_t clientTime() const;
    std::uint64_t getLastLoginTime() const;
    std::uint64_t getLastClientTime() const;
    std::uint64_t getClientAbsoluteTime() const;
    // Milliseconds since the last login.
    std::uint64_t getTimeCostSinceLogin() const;
    // The current server time in milliseconds since 1970.
    std::uint64_t getTimestampMs();
    std::chrono::system_clock::time_point getTime();
    // getTimestampMs() << 20.
    std::uint64_t generateSBaseMsgId();

private:
    Sources m_sources;
    mutable std::mutex m_lock;
    std::uint64_t m_serverTime = 0;  // seconds
    std::uint64_t m_clientTime = 0;  // boot ms
    std::uint64_t m_lastServerTime = 0;
    std::uint64_t m_lastClientTime = 0;
    std::uint64_t m_lastMaxTime = 0;  // the last stamp handed out
    std::uint64_t m_lastRawTime = 0;  // the source's reading behind it
};

}  // namespace ko
