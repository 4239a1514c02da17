// The receive buffer of the IM link. It keeps the link's growth pattern (the
// request plus at most one KiB per reallocation) and a compacting Remove, but
// refuses what the raw 32-bit arithmetic would get wrong: a count that is
// negative, or a growth whose size would wrap past 4 GiB, would otherwise
// allocate a tiny array and copy far past it. Allocation failure during growth
// is reported as a refusal rather than thrown through the link's read handler.
#include "util/CPYString.h"

#include "util/KoCoreLog.h"

#include <cstring>
#include <limits>
#include <new>

namespace kocore {

namespace {
constexpr uint64_t kGrowthStep = 1024;
}

CPYString::CPYString(int size)
    : m_data(nullptr), m_length(0), m_capacity(size > 0 ? static_cast<uint32_t>(size) : 1u) {
    m_data = new char[m_capacity]();
}

CPYString::~CPYString() {
    delete[] m_data;
}

bool CPYString::grow(uint32_t count) {
    const uint64_t wanted = (uint64_t{m_capacity} + count + kGrowthStep) / kGrowthStep * kGrowthStep;
    if (wanted > std::numeric_limits<uint32_t>::max()) {
        PrintLogE("\nCPYString: growth by %u bytes refused, capacity %u", count, m_capacity);
        return false;
    }
    char* grown = new (std::nothrow) char[wanted]();
    if (!grown) {
        PrintLogE("\nCPYString: allocation of %llu bytes failed", static_cast<unsigned long long>(wanted));
        return false;
    }
    std::memcpy(grown, m_data, m_length);
    delete[] m_data;
    m_data = grown;
    m_capacity = static_cast<uint32_t>(wanted);
    return true;
}

int CPYString::SaveInfo(const char* data, int count) {
    if (count < 0 || (count > 0 && !data)) {
        PrintLogE("\nCPYString: SaveInfo refused, count %d", count);
        return -1;
    }
    if (count == 0) return 0;
    const uint32_t n = static_cast<uint32_t>(count);
    if (uint64_t{m_length} + n >= m_capacity && !grow(n)) return -1;
    std::memcpy(m_data + m_length, data, n);
    m_length += n;
    return 0;
}

void CPYString::Clear() {
    m_length = 0;
    std::memset(m_data, 0, m_capacity);
}

int CPYString::Remove(unsigned count) {
    if (count >= m_length) {
        m_length = 0;
        return 0;
    }
    std::memmove(m_data, m_data + count, m_length - count);
    m_length -= count;
    return 0;
}

int CPYString::Extend(unsigned count) {
    if (uint64_t{m_length} + count < m_capacity) return 0;
    return grow(count) ? 0 : -1;
}

}  // namespace kocore
