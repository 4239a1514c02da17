// ko::EventPort: one event of an object, fired by that object to its listeners.
//
// Every event property of a manager (named on...) is an EventPort made with the
// manager as owner; the owner holds the port strongly, the port holds the owner
// weakly and its listeners strongly. Listeners run synchronously on the firing
// thread in the order added. A port must live in a shared_ptr (use create()),
// so that bindings can find it without keeping it alive.
//
// Thread affinity: none; every call is safe from any thread. A firing works on
// the list as it was when the firing began: listeners added or removed during
// it (from inside a listener or from another thread) do not change it, and no
// lock is held while listeners run, so they may fire, add and remove freely.
// A listener removed by hand may therefore still be called once by a firing
// already under way on another thread. A listener bound to a host gets the
// stronger guarantee of EventResource: once the host's resources are disposed,
// it is not running and never runs again.
#pragma once

#include "Biz/Framework/IEventDispatcher.h"
#include "Biz/Framework/IEventSource.h"
#include "Biz/Framework/WeakOwner.h"

#include <any>
#include <memory>
#include <mutex>
#include <vector>

namespace ko {

class EventPort : public IEventDispatcher,
                  public IEventSource,
                  public std::enable_shared_from_this<EventPort> {
public:
    using ListenerList = std::vector<std::shared_ptr<IEventListener>>;

    static std::shared_ptr<EventPort> create(WeakOwner owner) { return std::make_shared<EventPort>(owner); }
    explicit EventPort(WeakOwner owner);
    EventPort(const EventPort&) = delete;
    EventPort& operator=(const EventPort&) = delete;

    const void* owner() const override { return m_owner.get(); }
    // The listeners in the order added, duplicates included.
    ListenerList listeners() const;

    std::shared_ptr<IEventListener> addEventListener(std::shared_ptr<IEventListener> listener) override;
    // Removes every entry of this very listener; an absent one changes nothing.
    std::shared_ptr<IEventListener> removeEventListener(std::shared_ptr<IEventListener> listener) override;
    std::shared_ptr<IEventListener> bindEventListener(std::shared_ptr<IEventListener> listener,
                                                      IResourceHost* host) override;
    void removeAllListener() override;

    void fireEvent(const void* sender) override { fireEvent(sender, std::any()); }
    void fireEvent(const void* sender, const std::any& data) override;

    // How owners publish: fires port with (sender, data) only when port is set and sender is its
    // owner; otherwise does nothing. Always returns false.
    static bool fireEvent(const std::shared_ptr<IEventDispatcher>& port, const void* sender,
                          const std::any& data);

private:
    const WeakOwner m_owner;
    mutable std::mutex m_lock;
    // Copy on write: a firing takes the current list under the lock and walks it outside the
    // lock; changes replace the list instead of editing it.
    std::shared_ptr<const ListenerList> m_listeners;
};

}  // namespace ko
