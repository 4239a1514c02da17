// Text form of ko::Error for log lines. userInfo is left out on purpose: it may
// carry request details that do not belong in a log.
#include "platform/Error.h"

namespace ko {

std::string Error::describe() const {
    std::string text = domain.empty() ? std::string("(none)") : domain;
    text += '(';
    text += std::to_string(code);
    text += ')';
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    return text;
}

}  // namespace ko
