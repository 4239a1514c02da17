// Same delivery rule as the notification centre: copy the matching observers
// under the lock, call them outside it.
#include "platform/KvoSubject.h"

namespace ko {

KvoSubject::Token KvoSubject::addObserver(std::string keyPath, Observer observer) {
    std::lock_guard lock(m_lock);
    const Token token = m_nextToken++;
    m_entries.push_back({token, std::move(keyPath), std::make_shared<const Observer>(std::move(observer))});
    return token;
}

void KvoSubject::removeObserver(Token token) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

std::size_t KvoSubject::observerCount() const {
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

void KvoSubject::didChangeValue(const std::string& keyPath, std::any oldValue, std::any newValue) {
    std::vector<std::shared_ptr<const Observer>> matching;
    {
        std::lock_guard lock(m_lock);
        for (const Entry& e : m_entries)
            if (e.keyPath == keyPath) matching.push_back(e.observer);
    }
    if (matching.empty()) return;
    const KvoChange change{keyPath, std::move(oldValue), std::move(newValue)};
    for (const auto& observer : matching)
        if (*observer) (*observer)(*this, change);
}

}  // namespace ko
