// Ending a binding: take the listener off its port first, so that no new
// firing picks it up, then retire it, which waits out firings that had taken
// the list before. A listener that no longer exists cannot be running, because
// every firing that calls a listener holds it.
#include "Biz/Framework/EventResource.h"

#include <utility>

namespace ko {

EventResource::EventResource(std::weak_ptr<IEventSource> source, std::weak_ptr<IEventListener> listener)
    : m_source(std::move(source)), m_listener(std::move(listener)) {}

void EventResource::onDestroy() {
    const std::shared_ptr<IEventListener> listener = m_listener.lock();
    if (!listener) return;
    if (const std::shared_ptr<IEventSource> source = m_source.lock()) source->removeEventListener(listener);
    listener->retire();
}

}  // namespace ko
