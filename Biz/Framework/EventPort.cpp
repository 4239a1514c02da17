// Event ports keep their listener list copy-on-write: a firing takes a
// reference to the current list under the lock (one reference count, no copy
// of the entries) and calls the listeners after releasing it, which is the
// "copy the list, then call outside the lock" rule at a lower cost per event.
// Adding and removing, which are rare next to firing, build a new list.
#include "Biz/Framework/EventPort.h"

#include "Biz/Framework/EventResource.h"

#include <algorithm>
#include <utility>

namespace ko {
namespace {

// Shared by every port with no listeners; made on first use so that ports built during static
// initialisation find it.
const std::shared_ptr<const EventPort::ListenerList>& emptyList() {
    static const auto empty = std::make_shared<const EventPort::ListenerList>();
    return empty;
}

}  // namespace

EventPort::EventPort(WeakOwner owner) : m_owner(owner), m_listeners(emptyList()) {}

EventPort::ListenerList EventPort::listeners() const {
    std::lock_guard lock(m_lock);
    return *m_listeners;
}

std::shared_ptr<IEventListener> EventPort::addEventListener(std::shared_ptr<IEventListener> listener) {
    if (!listener) return listener;
    std::lock_guard lock(m_lock);
    auto next = std::make_shared<ListenerList>(*m_listeners);
    next->push_back(listener);
    m_listeners = std::move(next);
    return listener;
}

std::shared_ptr<IEventListener> EventPort::removeEventListener(std::shared_ptr<IEventListener> listener) {
    if (!listener) return listener;
    std::shared_ptr<const ListenerList> previous;  // released after the lock
    std::lock_guard lock(m_lock);
    if (std::find(m_listeners->begin(), m_listeners->end(), listener) == m_listeners->end()) return listener;
    auto next = std::make_shared<ListenerList>(*m_listeners);
    std::erase(*next, listener);
    previous = std::exchange(m_listeners, std::move(next));
    return listener;
}

std::shared_ptr<IEventListener> EventPort::bindEventListener(std::shared_ptr<IEventListener> listener,
                                                             IResourceHost* host) {
    if (!listener) return listener;
    addEventListener(listener);
    if (host) host->addResource(std::make_shared<EventResource>(weak_from_this(), listener));
    return listener;
}

void EventPort::removeAllListener() {
    std::shared_ptr<const ListenerList> previous;
    std::lock_guard lock(m_lock);
    previous = std::exchange(m_listeners, emptyList());
}

void EventPort::fireEvent(const void* sender, const std::any& data) {
    std::shared_ptr<const ListenerList> snapshot;
    {
        std::lock_guard lock(m_lock);
        snapshot = m_listeners;
    }
    for (const auto& listener : *snapshot) listener->deliverEvent(sender, data);
}

bool EventPort::fireEvent(const std::shared_ptr<IEventDispatcher>& port, const void* sender,
                          const std::any& data) {
    if (!port) return false;
    const void* owner = port->owner();
    if (owner && owner == sender) port->fireEvent(sender, data);
    return false;
}

}  // namespace ko
