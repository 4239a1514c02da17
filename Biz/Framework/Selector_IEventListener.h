// ko::Selector_IEventListener: an event listener that calls a member function on a weakly held target.
//
// The C++ form of a target-selector pair: a weak_ptr to the target and a
// pointer to a member function taking (sender, data). Each call locks the
// target, so the target lives through the call, and calls nothing once it is
// gone. Runs on the firing thread. Immutable after construction.
#pragma once

#include "Biz/Framework/IEventListener.h"

#include <any>
#include <functional>
#include <memory>
#include <type_traits>

namespace ko {

class Selector_IEventListener : public IEventListener {
    using Thunk = std::function<void(void* target, const void* sender, const std::any& data)>;

public:
    template <typename C>
    using Selector = void (C::*)(const void* sender, const std::any& data);

    template <typename C, typename T>
    Selector_IEventListener(Selector<C> selector, const std::weak_ptr<T>& target)
        : m_target(target), m_call(makeThunk<C, T>(selector)) {}
    template <typename C, typename T>
    Selector_IEventListener(Selector<C> selector, const std::shared_ptr<T>& target)
        : Selector_IEventListener(selector, std::weak_ptr<T>(target)) {}

    template <typename C, typename T>
    static std::shared_ptr<Selector_IEventListener> create(Selector<C> selector, const T& target) {
        return std::make_shared<Selector_IEventListener>(selector, target);
    }

    // The target while it exists.
    std::shared_ptr<void> target() const { return m_target.lock(); }
    bool hasSelector() const { return static_cast<bool>(m_call); }

    void processEvent(const void* sender, const std::any& data) override {
        if (!m_call) return;
        if (const std::shared_ptr<void> target = m_target.lock()) m_call(target.get(), sender, data);
    }

private:
    template <typename C, typename T>
    static Thunk makeThunk(Selector<C> selector) {
        static_assert(std::is_convertible_v<T*, C*>, "the selector must be a member function of the target");
        if (!selector) return {};
        return [selector](void* t, const void* sender, const std::any& data) {
            (static_cast<T*>(t)->*selector)(sender, data);
        };
    }

    const std::weak_ptr<void> m_target;
    const Thunk m_call;
};

}  // namespace ko
