// ko::detail::TimerSet: the pending timers of one clock, ordered by deadline
// and then by the order they were scheduled. Not thread-safe: the owning clock
// guards it with its own lock.
//
// Thread affinity: none and no lock; the owning clock guards it with its own
// lock.
#pragma once

#include "platform/Clock.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ko::detail {

class TimerSet {
public:
    Clock::TimerId add(Clock::TimePoint deadline, Clock::Callback callback) {
        const Clock::TimerId id = m_nextId++;
        m_byDeadline.emplace(Key{deadline, id}, std::move(callback));
        m_deadlines.emplace(id, deadline);
        return id;
    }

    // Removes a pending timer and hands back its callback, so the caller can
    // destroy the captures outside its lock; nothing when the id is not pending.
    std::optional<Clock::Callback> remove(Clock::TimerId id) {
        auto it = m_deadlines.find(id);
        if (it == m_deadlines.end()) return std::nullopt;
        auto node = m_byDeadline.extract(Key{it->second, id});
        m_deadlines.erase(it);
        return std::move(node.mapped());
    }

    std::optional<Clock::TimePoint> earliest() const {
        if (m_byDeadline.empty()) return std::nullopt;
        return m_byDeadline.begin()->first.first;
    }

    // Removes and returns the earliest timer when it is due at `now`.
    std::optional<std::pair<Clock::TimePoint, Clock::Callback>> takeDue(Clock::TimePoint now) {
        if (m_byDeadline.empty() || m_byDeadline.begin()->first.first > now) return std::nullopt;
        auto node = m_byDeadline.extract(m_byDeadline.begin());
        m_deadlines.erase(node.key().second);
        return std::make_pair(node.key().first, std::move(node.mapped()));
    }

    std::size_t size() const { return m_deadlines.size(); }

private:
    using Key = std::pair<Clock::TimePoint, Clock::TimerId>;
    std::map<Key, Clock::Callback> m_byDeadline;
    std::unordered_map<Clock::TimerId, Clock::TimePoint> m_deadlines;
    Clock::TimerId m_nextId = 1;
};

}  // namespace ko::detail
