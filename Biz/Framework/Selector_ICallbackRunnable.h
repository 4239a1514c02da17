// ko::Selector_ICallbackRunnable: a completion step that calls a member
// function (no arguments) on a weakly held target, while the target exists.
// Immutable after construction.
#pragma once

#include "Biz/Framework/ICallbackRunnable.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace ko {

class Selector_ICallbackRunnable : public ICallbackRunnable {
    using Thunk = std::function<void(void* target)>;

public:
    template <typename C>
    using Selector = void (C::*)();

    template <typename C, typename T>
    Selector_ICallbackRunnable(Selector<C> selector, const std::weak_ptr<T>& target)
        : m_target(target), m_call(makeThunk<C, T>(selector)) {}
    template <typename C, typename T>
    Selector_ICallbackRunnable(Selector<C> selector, const std::shared_ptr<T>& target)
        : Selector_ICallbackRunnable(selector, std::weak_ptr<T>(target)) {}

    template <typename C, typename T>
    static std::shared_ptr<Selector_ICallbackRunnable> create(Selector<C> selector, const T& target) {
        return std::make_shared<Selector_ICallbackRunnable>(selector, target);
    }

    std::shared_ptr<void> target() const { return m_target.lock(); }

    void runOnMainThread() override {
        if (!m_call) return;
        if (const std::shared_ptr<void> target = m_target.lock()) m_call(target.get());
    }

private:
    template <typename C, typename T>
    static Thunk makeThunk(Selector<C> selector) {
        static_assert(std::is_convertible_v<T*, C*>, "the selector must be a member function of the target");
        if (!selector) return {};
        return [selector](void* t) { (static_cast<T*>(t)->*selector)(); };
    }

    const std::weak_ptr<void> m_target;
    const Thunk m_call;
};

}  // namespace ko
