// ko::Selector_IFinishListener: a finish listener that calls a member function on a weakly held target.
//
// Each call locks the target, so it lives through the call, and calls nothing
// once it is gone. Runs on the reporting thread. Immutable after construction.
#pragma once

#include "Biz/Framework/IFinishListener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace ko {

class Selector_IFinishListener : public IFinishListener {
    using Thunk = std::function<void(void* target, std::int64_t code)>;

public:
    template <typename C>
    using Selector = void (C::*)(std::int64_t code);

    template <typename C, typename T>
    Selector_IFinishListener(Selector<C> selector, const std::weak_ptr<T>& target)
        : m_target(target), m_call(makeThunk<C, T>(selector)) {}
    template <typename C, typename T>
    Selector_IFinishListener(Selector<C> selector, const std::shared_ptr<T>& target)
        : Selector_IFinishListener(selector, std::weak_ptr<T>(target)) {}

    template <typename C, typename T>
    static std::shared_ptr<Selector_IFinishListener> create(Selector<C> selector, const T& target) {
        return std::make_shared<Selector_IFinishListener>(selector, target);
    }

    std::shared_ptr<void> target() const { return m_target.lock(); }
    bool hasSelector() const { return static_cast<bool>(m_call); }

    void onFinish(std::int64_t code) override {
        if (!m_call) return;
        if (const std::shared_ptr<void> target = m_target.lock()) m_call(target.get(), code);
    }

private:
    template <typename C, typename T>
    static Thunk makeThunk(Selector<C> selector) {
        static_assert(std::is_convertible_v<T*, C*>, "the selector must be a member function of the target");
        if (!selector) return {};
        return [selector](void* t, std::int64_t code) { (static_cast<T*>(t)->*selector)(code); };
    }

    const std::weak_ptr<void> m_target;
    const Thunk m_call;
};

}  // namespace ko
