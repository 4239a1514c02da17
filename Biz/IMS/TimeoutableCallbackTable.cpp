// The pending-request table. Entries are released outside the lock: a
// callback's destructor logs, and logging must not run under this lock.
#include "Biz/IMS/TimeoutableCallbackTable.h"

#include "Biz/IMS/TimeoutableCallback.h"

namespace ko {

void TimeoutableCallbackTable::insert(std::int64_t seq, std::shared_ptr<TimeoutableCallback> callback) {
    std::shared_ptr<TimeoutableCallback> replaced;
    const std::lock_guard lock(m_lock);
    auto& slot = m_entries[seq];
    replaced = std::move(slot);
    slot = std::move(callback);
}

std::shared_ptr<TimeoutableCallback> TimeoutableCallbackTable::take(std::int64_t seq) {
    const std::lock_guard lock(m_lock);
    const auto it = m_entries.find(seq);
    if (it == m_entries.end()) return nullptr;
    auto callback = std::move(it->second);
    m_entries.erase(it);
    return callback;
}

void TimeoutableCallbackTable::remove(std::int64_t seq, const TimeoutableCallback* callback) {
    std::shared_ptr<TimeoutableCallback> removed;
    const std::lock_guard lock(m_lock);
    const auto it = m_entries.find(seq);
    if (it == m_entries.end() || it->second.get() != callback) return;
    removed = std::move(it->second);
    m_entries.erase(it);
}

std::size_t TimeoutableCallbackTable::count() const {
    const std::lock_guard lock(m_lock);
    return m_entries.size();
}

std::vector<std::shared_ptr<TimeoutableCallback>> TimeoutableCallbackTable::snapshot() const {
    std::lock_guard lock(m_lock);
    std::vector<std::shared_ptr<TimeoutableCallback>> out;
    out.reserve(m_entries.size());
    for (const auto& entry : m_entries) out.push_back(entry.second);
    return out;
}

}  // namespace ko
