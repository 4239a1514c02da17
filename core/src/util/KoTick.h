// The core's millisecond clocks, namespace kocore::koutils.
//
// getCurrentTick() is the local wall clock (Unix milliseconds plus the local
// offset from UTC): for log lines and seeds only, since it jumps when the
// clock or the time zone changes. Intervals, expiry and deadlines use
// monotonicTick(), which never goes back and which tests replace with a clock
// of their own. All functions are safe from any thread.
//
// Thread affinity: any thread.
#pragma once

#include <cstdint>

namespace kocore::koutils {

// Milliseconds since 1970-01-01 00:00 local time, on the local wall clock.
int64_t getCurrentTick();
// getCurrentTick() - tick.
int64_t getTickSpan(int64_t tick);

// Milliseconds on a monotonic clock with an arbitrary origin.
int64_t monotonicTick();

// Replaces the monotonic clock (tests); nullptr restores the steady clock.
using TickSource = int64_t (*)();
void setMonotonicTickSource(TickSource source);

}  // namespace kocore::koutils
