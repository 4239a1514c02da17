// A copy of some bytes placed so that the byte right after the last one is an
// inaccessible page: a parser that reads past the length it was given crashes
// the test instead of silently reading a terminating NUL or heap garbage.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace kotest {

class GuardedBuffer {
public:
    explicit GuardedBuffer(const std::string& bytes) : m_size(bytes.size()) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        m_dataPages = (bytes.size() + page - 1) / page + 1;
        m_mapLen = (m_dataPages + 1) * page;
        void* map = mmap(nullptr, m_mapLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
        m_map = static_cast<unsigned char*>(map);
        unsigned char* guard = m_map + m_dataPages * page;
        if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        m_data = guard - bytes.size();
        if (!bytes.empty()) std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~GuardedBuffer() { munmap(m_map, m_mapLen); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    unsigned char* data() const { return m_data; }
    const char* chars() const { return reinterpret_cast<const char*>(m_data); }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::size_t m_dataPages = 0;
    std::size_t m_mapLen = 0;
    unsigned char* m_map = nullptr;
    unsigned char* m_data = nullptr;
};

}  // namespace kotest
