// A thread-safe, append-only list of records that a test can wait on without
// sleeping, shared by the test doubles (tests/support) and the loopback test
// peers (tools/imserver), which record what they received.
//
// Thread affinity: any thread; every member takes the log's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace kotest {

// How long a wait lasts unless the test says otherwise: long enough for a
// loaded CI machine, short enough that a missing record fails the test.
inline constexpr std::chrono::milliseconds kRecordWaitTimeout{5000};

// A thread-safe, append-only list of records with waiting.
template <class T>
class RecordLog {
public:
    void add(T record) {
        {
            std::lock_guard lock(m_mutex);
            m_records.push_back(std::move(record));
        }
        m_changed.notify_all();
    }

    std::size_t count() const {
        std::lock_guard lock(m_mutex);
        return m_records.size();
    }

    std::vector<T> all() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

    // The n-th record (1-based) once it exists; nullopt if it did not arrive in time.
    std::optional<T> waitFor(std::size_t n, std::chrono::milliseconds timeout = kRecordWaitTimeout) const {
        std::unique_lock lock(m_mutex);
        if (n == 0 || !m_changed.wait_for(lock, timeout, [&] { return m_records.size() >= n; }))
            return std::nullopt;
        return m_records[n - 1];
    }

    // The first record that satisfies pred, waiting for it to arrive.
    std::optional<T> waitUntil(const std::function<bool(const T&)>& pred,
                               std::chrono::milliseconds timeout = kRecordWaitTimeout) const {
        std::unique_lock lock(m_mutex);
        std::optional<T> found;
        m_changed.wait_for(lock, timeout, [&] {
            for (const T& record : m_records) {
                if (pred(record)) {
                    found = record;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<T> m_records;
};

}  // namespace kotest
