// kobench::Tally: counts arrivals on any thread and lets one thread wait for
// a further number of them (30 s at most), for the benchmarks that wait on
// packets or completions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kobench {

class Tally {
public:
    void add() {
        std::lock_guard lock(m_mutex);
        if (++m_count >= m_target) m_changed.notify_all();
    }
    // Waits until `more` further arrivals; false when they did not come in time.
    bool waitFor(long long more) {
        std::unique_lock lock(m_mutex);
        m_target += more;
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= m_target; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long long m_count = 0;
    long long m_target = 0;
};

}  // namespace kobench
