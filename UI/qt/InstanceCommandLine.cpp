// zantoko's command line. The URL is checked here only for its scheme; the
// instance checks the whole message again when it arrives.
#include "UI/qt/InstanceCommandLine.h"

#include <cstdlib>

namespace ko {

std::variant<std::optional<InstanceMessage>, Error> InstanceCommandLine::parse(
    const std::vector<std::string>& arguments) {
    std::optional<InstanceMessage> request;
    for (const std::string& argument : arguments) {
        InstanceMessage message;
        if (argument.rfind("--", 0) == 0) {
            const std::optional<InstanceVerb> verb = InstanceMessage::verbNamed(argument.substr(2));
            if (!verb || *verb == InstanceVerb::url)
                return Error(kErrorDomain, 1,
                             "unknown option " + argument + " (known: --reopen, --show, --screenshot)");
            message.verb = *verb;
        } else {
            message.verb = InstanceVerb::url;
            message.argument = argument;
            auto checked = InstanceMessage::parse(message.toLine());
            if (std::holds_alternative<Error>(checked))
                return Error(kErrorDomain, 2, "not a ko: link: " + argument);
        }
        if (request) return Error(kErrorDomain, 3, "one request at a time; " + argument + " is one too many");
        request = std::move(message);
    }
    return request;
}

std::string InstanceCommandLine::activationTokenFromEnvironment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

}  // namespace ko
