// ko::IEventSource: the listening side of an event port.
#pragma once

#include "Biz/Framework/IEventListener.h"
#include "Biz/Framework/IResourceHost.h"

#include <memory>

namespace ko {

class IEventSource {
public:
    virtual ~IEventSource() = default;

    // Each returns the listener it was given; a null listener is ignored.
    virtual std::shared_ptr<IEventListener> addEventListener(std::shared_ptr<IEventListener> listener) = 0;
    virtual std::shared_ptr<IEventListener> removeEventListener(std::shared_ptr<IEventListener> listener) = 0;
    // Adds the listener and ties it to the host: when the host goes away the listener is removed.
    // A null host leaves the listener in place until it is removed by hand.
    virtual std::shared_ptr<IEventListener> bindEventListener(std::shared_ptr<IEventListener> listener,
                                                              IResourceHost* host) = 0;
    virtual void removeAllListener() = 0;
};

}  // namespace ko
