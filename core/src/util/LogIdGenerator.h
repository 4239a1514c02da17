// The state machine behind kocore::logid: sequence counter, base, client type
// and the random source of the low four bits.
//
// Thread affinity: any thread; every member takes the generator's lock.
#pragma once

#include "KoCoreTypes.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>

namespace kocore {

// Generates log ids; every member is safe from any thread (one internal lock).
// The process-wide instance behind kocore::logid seeds its own generator from
// the clock; tests build instances of their own with a scripted random source.
class LogIdGenerator {
public:
    // Returns a number whose low four bits become the id's random field.
    using RandomSource = std::function<uint32_t()>;

    static constexpr uint64_t kIdMask = (uint64_t{1} << 48) - 1;
    static constexpr int kClientTypeShift = 20;
    static constexpr int kSequenceShift = 4;

    // Draws from a private engine seeded, on the first id, from the clock.
    LogIdGenerator();
    explicit LogIdGenerator(RandomSource random);

    LogIdGenerator(const LogIdGenerator&) = delete;
    LogIdGenerator& operator=(const LogIdGenerator&) = delete;

    // base + ((clientType & 15) << 20 | r) + (seq << 4), cut to 48 bits.
    uint64_t next();
    void setBase(uint64_t base);
    void setClientType(int32_t type);

private:
    uint32_t drawRandom();

    std::mutex m_mutex;
    RandomSource m_random;  // empty: use m_engine
    std::minstd_rand m_engine;
    bool m_seeded = false;    // m_engine seeded yet
    uint16_t m_sequence = 0;  // wraps from 65535 to 0
    uint64_t m_base = 0;      // added to every id
    int32_t m_clientType = LICT_DEFAULT;
};

}  // namespace kocore
