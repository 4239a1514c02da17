// ko::IKoBMEntranceConsole: what the business framework asks of the
// process-wide entrance console. The console services implement it; until they
// exist, tests hand in fakes (through BizFacadeImp::setEntranceConsole).
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace ko {

class RuntimeContext;

class IKoBMEntranceConsole {
public:
    virtual ~IKoBMEntranceConsole() = default;

    // The run-time context handed to the console at set-up, or null.
    virtual std::shared_ptr<RuntimeContext> runtimeContext() const = 0;
    // The id of the most recently signed-in user of the saved-account store;
    // none when no account was ever saved.
    virtual std::optional<std::int64_t> lastLoginUserId() const = 0;
};

}  // namespace ko
