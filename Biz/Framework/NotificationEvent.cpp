// Each registration is filtered by the event's identity in the notification
// centre, so observers of one event never see another's firings. The event
// removes its registrations when destroyed, so that an event made later at the
// same address does not inherit them.
#include "Biz/Framework/NotificationEvent.h"

#include <algorithm>

namespace ko {

NotificationEvent::NotificationEvent(WeakOwner owner, NotificationCenter& center)
    : m_owner(owner), m_center(center) {}

NotificationEvent::~NotificationEvent() {
    std::vector<std::pair<const void*, NotificationCenter::Token>> registrations;
    {
        std::lock_guard lock(m_lock);
        registrations.swap(m_registrations);
    }
    for (const auto& [observer, token] : registrations) m_center.removeObserver(token);
}

void NotificationEvent::addRegistration(const void* observer, NotificationCenter::Observer call) {
    std::lock_guard lock(m_lock);
    const auto token = m_center.addObserver(kNotificationName, this, std::move(call));
    m_registrations.emplace_back(observer, token);
}

void NotificationEvent::removeEventObserver(const void* observer) {
    std::vector<NotificationCenter::Token> tokens;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [registered, token] : m_registrations)
            if (registered == observer) tokens.push_back(token);
        std::erase_if(m_registrations, [observer](const auto& r) { return r.first == observer; });
    }
    for (const auto token : tokens) m_center.removeObserver(token);
}

void NotificationEvent::fireEvent() const {
    m_center.post(kNotificationName, std::any(this), nullptr, this);
}

void NotificationEvent::fireEventWithData(nlohmann::ordered_json data) const {
    m_center.post(kNotificationName, std::any(this), std::move(data), this);
}

}  // namespace ko
