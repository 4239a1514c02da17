// ko::EventResource: one binding of a listener to a port, kept by the listener's host.
//
// It holds the port and the listener weakly, so neither the host nor the
// binding keeps them alive: the listener lives exactly as long as it stays in
// its port's list. onDestroy(), run when the host goes away, removes the
// listener from its port and retires it: when onDestroy() returns, the
// listener is not running on any other thread (a firing that had already
// taken the list is waited for) and it never runs again, on any port. It
// retires the listener even when the port is already gone, because a firing of
// that port may still hold the list. Safe from any thread.
#pragma once

#include "Biz/Framework/IEventListener.h"
#include "Biz/Framework/IEventSource.h"
#include "Biz/Framework/IResource.h"

#include <memory>

namespace ko {

class EventResource : public IResource {
public:
    EventResource(std::weak_ptr<IEventSource> source, std::weak_ptr<IEventListener> listener);

    std::shared_ptr<IEventSource> source() const { return m_source.lock(); }
    std::shared_ptr<IEventListener> listener() const { return m_listener.lock(); }

    void onDestroy() override;

private:
    const std::weak_ptr<IEventSource> m_source;
    const std::weak_ptr<IEventListener> m_listener;
};

}  // namespace ko
