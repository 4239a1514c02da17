// ko::IEventDispatcher: the firing side of an event port.
#pragma once

#include <any>

namespace ko {

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;

    virtual void fireEvent(const void* sender) = 0;
    virtual void fireEvent(const void* sender, const std::any& data) = 0;
    // Identity of the object that alone may publish through the port; null once it is known to be gone.
    virtual const void* owner() const = 0;
};

}  // namespace ko
