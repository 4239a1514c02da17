// ko::ISuperConfManagerForUI: what the user interface asks of the super-conference manager.
// SuperConfManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "platform/Error.h"

#include <functional>
#include <memory>
#include <optional>

namespace ko {

// One super conference, as far as the user interface ends it.
class IKoBMSuperConf {
public:
    virtual ~IKoBMSuperConf() = default;
    // Cancels, rejects, leaves or removes it by its status; `callback` (may
    // be empty) receives the error or nothing.
    virtual void stopWithCallback(std::function<void(const std::optional<Error>& error)> callback) = 0;
};

class ISuperConfManagerForUI {
public:
    virtual ~ISuperConfManagerForUI() = default;

    // The current super conference, else the first calling in, else null.
    virtual std::shared_ptr<IKoBMSuperConf> getActiveSuperConf() = 0;
};

}  // namespace ko
