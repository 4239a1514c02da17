// Log-id generation for the whole process.
//
// The ids' random low bits come from a generator private to the core, seeded
// from the clock on the first id. Seeding the C library's shared rand() state
// from a library would reset the application's own random sequence each time
// the core starts; a private engine gives ids of the same layout without that
// side effect. One mutex guards the counter, the base and the client type, so
// ids from concurrent threads never share a sequence value within 65536.
#include "LogId.h"

#include "util/LogIdGenerator.h"

#include <chrono>
#include <cstdio>

namespace kocore {

LogIdGenerator::LogIdGenerator() = default;

LogIdGenerator::LogIdGenerator(RandomSource random) : m_random(std::move(random)) {}

uint32_t LogIdGenerator::drawRandom() {
    if (m_random) return m_random();
    if (!m_seeded) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        m_engine.seed(static_cast<std::minstd_rand::result_type>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        m_seeded = true;
    }
    // The engine's low bits are its weakest; take four from the middle.
    return static_cast<uint32_t>(m_engine() >> 16);
}

uint64_t LogIdGenerator::next() {
    std::lock_guard lock(m_mutex);
    const uint64_t r = drawRandom() & 15u;
    const uint64_t seq = m_sequence++;
    const uint64_t type = static_cast<uint64_t>(m_clientType & 15);
    return (m_base + ((type << kClientTypeShift) | r) + (seq << kSequenceShift)) & kIdMask;
}

void LogIdGenerator::setBase(uint64_t base) {
    std::lock_guard lock(m_mutex);
    m_base = base;
}

void LogIdGenerator::setClientType(int32_t type) {
    std::lock_guard lock(m_mutex);
    m_clientType = type;
}

namespace {

LogIdGenerator& processGenerator() {
    static LogIdGenerator generator;
    return generator;
}

}  // namespace

namespace logid {

long long next_logid() {
    return static_cast<long long>(processGenerator().next());
}

void set_base_logid(long long base) {
    processGenerator().setBase(static_cast<uint64_t>(base));
}

void set_LogIdClientType(_LogIdClientType_T type) {
    processGenerator().setClientType(type);
}

std::string to_string(long long id) {
    char text[24];
    std::snprintf(text, sizeof text, "[%llu]", static_cast<unsigned long long>(id));
    return text;
}

bool is_global(long long id) {
    return (static_cast<unsigned long long>(id) >> 63) != 0;
}

}  // namespace logid
}  // namespace kocore
