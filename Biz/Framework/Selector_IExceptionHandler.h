// ko::Selector_IExceptionHandler: lets a method of some object act as an
// exception handler, without keeping that object alive.
//
// The handler holds the target weakly and the method as a member-function
// pointer taking (exception, handler). handleException() locks the target for
// the length of the call and does nothing when the target is gone or no method
// is set.
//
// Thread affinity: immutable after construction; handleException() runs the
// method at once on the calling thread, which may be any.
#pragma once

#include "Biz/Framework/IExceptionHandler.h"

#include <functional>
#include <memory>

namespace ko {

class Selector_IExceptionHandler : public IExceptionHandler {
public:
    template <class Target>
    using Selector = void (Target::*)(const Exception* exception, Selector_IExceptionHandler& handler);

    // A handler with no target and no method: ignores every exception.
    Selector_IExceptionHandler() = default;

    template <class Target>
    Selector_IExceptionHandler(Selector<Target> selector, const std::shared_ptr<Target>& target)
        : m_target(std::weak_ptr<Target>(target)) {
        if (selector) {
            m_invoke = [selector](void* object, const Exception* exception,
                                  Selector_IExceptionHandler& handler) {
                (static_cast<Target*>(object)->*selector)(exception, handler);
            };
        }
    }

    void handleException(const Exception* exception) override;

    // Whether the target still exists.
    bool hasTarget() const { return !m_target.expired(); }

private:
    using Invoker = std::function<void(void* target, const Exception*, Selector_IExceptionHandler&)>;

    std::weak_ptr<void> m_target;
    Invoker m_invoke;
};

}  // namespace ko
