#include "UserDirectory.h"

#include <algorithm>

namespace ko::imserver {

void UserDirectory::setChangeListener(ChangeListener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

UserDirectory::ChangeListener UserDirectory::listener() const {
    std::lock_guard lock(m_mutex);
    return m_listener;
}

void UserDirectory::add(DirectoryEntry entry) {
    {
        std::lock_guard lock(m_mutex);
        const int connection = entry.connection;
        m_byConnection[connection] = entry;
        m_order[connection] = m_next++;
    }
    if (const ChangeListener notify = listener()) notify(entry, true);
}

void UserDirectory::remove(int connection) {
    DirectoryEntry removed;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_byConnection.find(connection);
        if (found == m_byConnection.end()) return;  // never logged in, or already gone
        removed = std::move(found->second);
        m_byConnection.erase(found);
        m_order.erase(connection);
    }
    if (const ChangeListener notify = listener()) notify(removed, false);
}

std::optional<DirectoryEntry> UserDirectory::userOf(int connection) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_byConnection.find(connection);
    if (found == m_byConnection.end()) return std::nullopt;
    return found->second;
}

std::vector<DirectoryEntry> UserDirectory::connectionsOf(const std::string& uid) const {
    std::vector<std::pair<long long, DirectoryEntry>> matches;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [connection, entry] : m_byConnection)
            if (entry.uid == uid) matches.emplace_back(m_order.at(connection), entry);
    }
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DirectoryEntry> result;
    result.reserve(matches.size());
    for (auto& match : matches) result.push_back(std::move(match.second));
    return result;
}

std::vector<DirectoryEntry> UserDirectory::entries() const {
    std::lock_guard lock(m_mutex);
    std::vector<DirectoryEntry> result;
    result.reserve(m_byConnection.size());
    for (const auto& [connection, entry] : m_byConnection) result.push_back(entry);
    return result;
}

}  // namespace ko::imserver
