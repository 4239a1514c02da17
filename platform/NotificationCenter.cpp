// Observers are kept in a vector in the order added; post() copies the matching
// ones under the lock and calls them after releasing it.
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace ko {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* sender,
                                                          Observer observer) {
    std::lock_guard lock(m_lock);
    const Token token = m_nextToken++;
    m_entries.push_back(
        {token, std::move(name), sender, std::make_shared<const Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<const Observer>> matching;
    {
        std::lock_guard lock(m_lock);
        for (const Entry& e : m_entries)
            if ((e.name.empty() || e.name == notification.name) &&
                (!e.sender || e.sender == notification.sender))
                matching.push_back(e.observer);
    }
    for (const auto& observer : matching)
        if (*observer) (*observer)(notification);
}

void NotificationCenter::post(std::string name, std::any object, nlohmann::ordered_json userInfo,
                              const void* sender) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo), sender});
}

}  // namespace ko
