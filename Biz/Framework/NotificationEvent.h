// ko::NotificationEvent: an event of one object, delivered through the notification centre.
//
// Every event posts under the one name "EVENT_NOTIFICATION" with itself as the
// notification's object and sender, and the data of a firing as user info;
// observers register for that name from this one event, so each event has its
// own observers although all share the name. Observers are a weakly held
// object and a member function taking the notification, called synchronously
// on the firing thread while the object exists. Destruction removes every
// registration made through the event. Safe from any thread.
#pragma once

#include "Biz/Framework/WeakOwner.h"
#include "platform/NotificationCenter.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace ko {

class NotificationEvent {
public:
    static constexpr const char* kNotificationName = "EVENT_NOTIFICATION";

    explicit NotificationEvent(WeakOwner owner,
                               NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationEvent();
    NotificationEvent(const NotificationEvent&) = delete;
    NotificationEvent& operator=(const NotificationEvent&) = delete;

    template <typename C, typename T>
    requires std::is_convertible_v<T*, C*>
    void addEventObserver(const std::weak_ptr<T>& observer, void (C::*selector)(const Notification&)) {
        const std::shared_ptr<T> strong = observer.lock();
        if (!strong || !selector) return;
        addRegistration(static_cast<const void*>(strong.get()), [observer, selector](const Notification& n) {
            if (const std::shared_ptr<T> target = observer.lock()) (target.get()->*selector)(n);
        });
    }
    template <typename C, typename T>
    requires std::is_convertible_v<T*, C*>
    void addEventObserver(const std::shared_ptr<T>& observer, void (C::*selector)(const Notification&)) {
        addEventObserver(std::weak_ptr<T>(observer), selector);
    }
    // Removes every registration of that observer (by identity) with this event.
    void removeEventObserver(const void* observer);

    void fireEvent() const;
    void fireEventWithData(nlohmann::ordered_json data) const;

    // The owner's identity, or null once a tracked owner is gone.
    const void* owner() const { return m_owner.get(); }

private:
    void addRegistration(const void* observer, NotificationCenter::Observer call);

    const WeakOwner m_owner;
    NotificationCenter& m_center;
    mutable std::mutex m_lock;
    std::vector<std::pair<const void*, NotificationCenter::Token>> m_registrations;
};

}  // namespace ko
