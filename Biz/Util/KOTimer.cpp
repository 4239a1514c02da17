// Up-time stopwatch. The start is kept in seconds as a double, as the callers
// log and compare it; a separate flag tells "never started" apart, so a clock
// whose up-time reads 0 cannot fake it.
#include "Biz/Util/KOTimer.h"

#include "Biz/Log/LogHelper.h"

#include <chrono>
#include <cstdio>

namespace ko {

namespace {

constexpr const char* kKOTimerTag = "KOTimer";

template <typename... Args>
void logInfo(const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    LogHelper::logWithLevel(LogHelper::kInfo, kKOTimerTag, line);
}

}  // namespace

KOTimer::KOTimer(std::shared_ptr<Clock> clock) : m_clock(clock ? std::move(clock) : Clock::defaultClock()) {}

double KOTimer::currentSystemUptime() const {
    return std::chrono::duration<double>(m_clock->now().time_since_epoch()).count();
}

void KOTimer::startTiming() {
    m_recordedTime = currentSystemUptime();
    m_started = true;
    logInfo("startTiming recorded time : %f", m_recordedTime);
}

void KOTimer::resetTiming() {
    startTiming();
}

double KOTimer::timePassing() const {
    const double now = currentSystemUptime();
    const double passing = now - m_recordedTime;
    logInfo("time passing : currentSystemUptime: %f, recorded time: %f, reduce :%f", now, m_recordedTime,
            passing);
    return passing;
}

bool KOTimer::timeIsPassingBigThenSecond(unsigned long seconds) const {
    if (!m_started) return false;
    const double passing = timePassing();
    const bool result = passing > static_cast<double>(seconds);
    logInfo("time is passing big then , passing : %f, second: %lu, result: %d", passing, seconds,
            static_cast<int>(result));
    return result;
}

}  // namespace ko
