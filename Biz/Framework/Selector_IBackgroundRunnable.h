// ko::Selector_IBackgroundRunnable: a background step that calls a member
// function on a weakly held target.
//
// Each call locks the target, so it lives through the call; once the target
// is gone (or without a member function) the step does nothing and answers
// no completion. Immutable after construction.
#pragma once

#include "Biz/Framework/IBackgroundRunnable.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace ko {

class Selector_IBackgroundRunnable : public IBackgroundRunnable {
    using Thunk = std::function<std::shared_ptr<ICallbackRunnable>(
        void* target, const std::shared_ptr<IExecutionControl>&)>;

public:
    template <typename C>
    using Selector =
        std::shared_ptr<ICallbackRunnable> (C::*)(const std::shared_ptr<IExecutionControl>& control);

    template <typename C, typename T>
    Selector_IBackgroundRunnable(Selector<C> selector, const std::weak_ptr<T>& target)
        : m_target(target), m_call(makeThunk<C, T>(selector)) {}
    template <typename C, typename T>
    Selector_IBackgroundRunnable(Selector<C> selector, const std::shared_ptr<T>& target)
        : Selector_IBackgroundRunnable(selector, std::weak_ptr<T>(target)) {}

    template <typename C, typename T>
    static std::shared_ptr<Selector_IBackgroundRunnable> create(Selector<C> selector, const T& target) {
        return std::make_shared<Selector_IBackgroundRunnable>(selector, target);
    }

    std::shared_ptr<void> target() const { return m_target.lock(); }

    std::shared_ptr<ICallbackRunnable> runOnBackgroundThread(
        const std::shared_ptr<IExecutionControl>& control) override {
        if (!m_call) return nullptr;
        const std::shared_ptr<void> target = m_target.lock();
        return target ? m_call(target.get(), control) : nullptr;
    }

private:
    template <typename C, typename T>
    static Thunk makeThunk(Selector<C> selector) {
        static_assert(std::is_convertible_v<T*, C*>, "the selector must be a member function of the target");
        if (!selector) return {};
        return [selector](void* t, const std::shared_ptr<IExecutionControl>& control) {
            return (static_cast<T*>(t)->*selector)(control);
        };
    }

    const std::weak_ptr<void> m_target;
    const Thunk m_call;
};

}  // namespace ko
