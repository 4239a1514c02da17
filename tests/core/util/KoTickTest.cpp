#include "util/KoTick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

using namespace kocore::koutils;

std::atomic<int64_t> g_fakeNow{5000};
int64_t koTickFakeClock() {
    return g_fakeNow.load();
}

TEST(KoTickTest, CurrentTickIsUnixMillisecondsPlusTheLocalOffset) {
    setenv("TZ", "Etc/GMT-3", 1);  // POSIX sign: three hours east of UTC
    tzset();
    const int64_t utc = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const int64_t tick = getCurrentTick();
    EXPECT_NEAR(static_cast<double>(tick - utc), 3.0 * 3600 * 1000, 2000.0);
    EXPECT_GE(getTickSpan(tick), 0);
}

TEST(KoTickTest, MonotonicClockCanBeReplacedAndRestored) {
    const int64_t before = monotonicTick();
    setMonotonicTickSource(&koTickFakeClock);
    EXPECT_EQ(monotonicTick(), 5000);
    g_fakeNow += 1440000;
    EXPECT_EQ(monotonicTick(), 1445000);
    setMonotonicTickSource(nullptr);
    EXPECT_GE(monotonicTick(), before);
}

}  // namespace
