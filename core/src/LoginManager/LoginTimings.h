// LoginTimings: every time value of the login automata and of the link they
// drive, in one record, so tests can shrink them.
//
// Thread affinity: none; plain data.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kocore {

// A plain value handed to the login master (which passes it on to both
// automata and to the server manager's links) before it starts.
struct LoginTimings {
    // How long the verify and login commands wait for their answers.
    std::chrono::milliseconds verifyAnswer{10000};
    std::chrono::milliseconds loginAnswer{10000};
    // The length of one second of the configured retry intervals
    // ("retry_login.interval"); the random extra of up to the retry max delay
    // is added in real milliseconds.
    std::chrono::milliseconds retrySecond{1000};
    // The length of one second of the link's heartbeat (keep-alive of at most
    // 270 s, echo time-out) and of its connect race (9 s for the whole race).
    std::chrono::milliseconds linkSecond{1000};
    std::chrono::milliseconds raceSecond{1000};
    // Seed of the retry wait's random generator; unset: the calendar seconds
    // of the relay's clock, drawn afresh for each wait.
    std::optional<uint32_t> retrySeed;
};

}  // namespace kocore
