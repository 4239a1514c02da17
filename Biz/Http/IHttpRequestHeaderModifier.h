// One header field's contribution to a request: given the field's current
// value it answers the new one.
//
// Thread affinity: immutable after construction; safe from any thread.
#pragma once

#include <optional>
#include <string>

namespace ko {

class IHttpRequestHeaderModifier {
public:
    virtual ~IHttpRequestHeaderModifier() = default;
    // The field this modifier sets; empty: none, and the modifier is skipped.
    virtual const std::string& headerKey() const = 0;
    // The new value from the current one (none when the field is absent);
    // none removes the field.
    virtual std::optional<std::string> modifyHeaderValue(
        const std::optional<std::string>& currentValue) const = 0;
};

}  // namespace ko
