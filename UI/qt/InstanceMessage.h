// ko::InstanceMessage: what a second launch of zantoko hands to the running
// one: a verb, its argument (the ko:// URL for "url", empty otherwise) and the
// desktop's activation token, which lets the running instance raise its
// window on desktops that refuse focus stealing.
//
// On the wire it is one JSON object on one line of at most kMaxLineBytes
// (the newline not counted):
//
//   {"verb":"url","argument":"ko://...","activationToken":"..."}
//
// The line comes from any process of the user, so parse() trusts nothing:
// the size, the JSON, the verb, the members' types, control characters and
// the URL's scheme are checked before anything is used.
//
// Thread affinity: none; a value type and pure functions.
#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ko {

enum class InstanceVerb { url, reopen, show, screenshot };

struct InstanceMessage {
    InstanceVerb verb = InstanceVerb::reopen;
    std::string argument;
    std::string activationToken;

    bool operator==(const InstanceMessage&) const = default;

    static constexpr std::size_t kMaxLineBytes = 64 * 1024;
    static constexpr const char* kErrorDomain = "InstanceMessage";
    // Error codes of parse().
    enum ErrorCode {
        kTooLong = 1,
        kBadJson = 2,
        kUnknownVerb = 3,
        kWrongType = 4,
        kBadText = 5,
        kBadUrl = 6
    };

    // The verb's word on the wire ("url", "reopen", "show", "screenshot").
    static const char* verbName(InstanceVerb verb);
    static std::optional<InstanceVerb> verbNamed(std::string_view word);

    // One line without its newline; an error names what was wrong.
    static std::variant<InstanceMessage, Error> parse(std::string_view line);
    // The line for this message, without the newline. Messages whose line
    // would be over the limit are refused by the sender (toLine() checks
    // nothing; the parser on the other side does).
    std::string toLine() const;
};

}  // namespace ko
