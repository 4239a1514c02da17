// HttpRequestStringBodyModifier: a plain text body, sent as its UTF-8 bytes.
// It sets no header field.
//
// Thread affinity: immutable after construction; safe from any thread.
#pragma once

#include "Biz/Http/HttpRequestModifier.h"

#include <optional>
#include <string>

namespace ko {

class HttpRequestStringBodyModifier : public HttpRequestModifier {
public:
    explicit HttpRequestStringBodyModifier(std::optional<std::string> string) : m_string(std::move(string)) {}

    const std::optional<std::string>& string() const { return m_string; }

    // Ignores `body`: answers the text (an empty text is an empty body), or none without one.
    std::optional<std::string> modifyBodyData(std::optional<std::string>) const override { return m_string; }

private:
    std::optional<std::string> m_string;
};

}  // namespace ko
