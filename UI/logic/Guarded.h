// ko::guarded: the one way the user interface calls a business manager it got
// from the facade. The facade answers null for a manager that does not exist
// (before load, after the session was cleared, or while its subsystem is not
// built); a call through guarded() on null does nothing and answers the
// zero value of its result type (false, 0, null, empty).
//
//   guarded(Facade::sharedInstance().loginManager(), &ILoginManagerForUI::isKickedOff)
//   guarded(manager, &IPreferenceManagerForUI::showWithType, 3)
//   guarded(manager, [](auto& m) { return m.someCount() > 0; })
//
// Thread affinity: as the called operation.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

namespace ko {

template <class Manager, class Operation, class... Args>
auto guarded(const std::shared_ptr<Manager>& manager, Operation&& operation, Args&&... args)
    -> std::invoke_result_t<Operation, Manager&, Args...> {
    using Result = std::invoke_result_t<Operation, Manager&, Args...>;
    if (!manager) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result{};
    }
    return std::invoke(std::forward<Operation>(operation), *manager, std::forward<Args>(args)...);
}

}  // namespace ko
