// GuardedRecord: one record of the login data cache behind a mutex of its own.
//
// Thread affinity: any thread; every member takes the record's lock.
#pragma once

#include <mutex>
#include <utility>

namespace kocore {

// Holds one plain record and hands out copies, so readers on one thread never
// see a half-written value from another. Safe from any thread. The functions
// given to update() and read() run under the record's lock: they must stay
// short and must not touch another record of the cache (copy it out first),
// so no two record locks are ever held together.
template <class T>
class GuardedRecord {
public:
    GuardedRecord() = default;
    GuardedRecord(const GuardedRecord&) = delete;
    GuardedRecord& operator=(const GuardedRecord&) = delete;

    // A copy of the whole record.
    T get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Replaces the whole record.
    void set(T value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Changes some fields in place; returns a copy of what the function returns
    // (never a reference into the record).
    template <class F>
    auto update(F&& change) {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(change)(m_value);
    }

    // Reads some fields without copying the whole record.
    template <class F>
    auto read(F&& reader) const {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(reader)(std::as_const(m_value));
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

}  // namespace kocore
