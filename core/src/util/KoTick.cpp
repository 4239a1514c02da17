// Wall and monotonic millisecond clocks. The monotonic source is an atomic
// function pointer so that a test can swap it while other threads read it.
#include "util/KoTick.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace kocore::koutils {
namespace {

int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<TickSource> g_monotonicSource{nullptr};

}  // namespace

int64_t getCurrentTick() {
    const auto now = std::chrono::system_clock::now();
    const int64_t utcMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return utcMs + static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

int64_t getTickSpan(int64_t tick) {
    return getCurrentTick() - tick;
}

int64_t monotonicTick() {
    const TickSource source = g_monotonicSource.load(std::memory_order_acquire);
    return source ? source() : steadyMilliseconds();
}

void setMonotonicTickSource(TickSource source) {
    g_monotonicSource.store(source, std::memory_order_release);
}

}  // namespace kocore::koutils
