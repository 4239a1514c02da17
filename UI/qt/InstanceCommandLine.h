// ko::InstanceCommandLine: zantoko's own arguments (after Qt has taken its
// options out) turned into the request a launch makes of the instance:
//
//   zantoko                 nothing asked (a later launch asks for reopen)
//   zantoko ko://...        open the link (what the desktop's %u passes)
//   zantoko --reopen | --show | --screenshot
//
// At most one request; anything else is an error naming the argument.
//
// Thread affinity: none; pure functions.
#pragma once

#include "UI/qt/InstanceMessage.h"
#include "platform/Error.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ko {

class InstanceCommandLine {
public:
    static constexpr const char* kErrorDomain = "CommandLine";

    // `arguments` excludes the program's name.
    static std::variant<std::optional<InstanceMessage>, Error> parse(
        const std::vector<std::string>& arguments);
    // The desktop's activation token from the environment: XDG_ACTIVATION_TOKEN,
    // else DESKTOP_STARTUP_ID, else empty.
    static std::string activationTokenFromEnvironment();
};

}  // namespace ko
