// HttpRequestHeaderModifier: sets one header field to a fixed value, or
// removes it when constructed without a value. An empty text is a value: the
// field is then set to the empty text.
//
// Thread affinity: immutable after construction; safe from any thread.
#pragma once

#include "Biz/Http/IHttpRequestHeaderModifier.h"

#include <memory>
#include <optional>
#include <string>

namespace ko {

class HttpRequestHeaderModifier : public IHttpRequestHeaderModifier {
public:
    HttpRequestHeaderModifier(std::string headerKey, std::optional<std::string> headerValue)
        : m_headerKey(std::move(headerKey)), m_headerValue(std::move(headerValue)) {}

    static std::shared_ptr<HttpRequestHeaderModifier> modifierWithKey(
        std::string headerKey, std::optional<std::string> headerValue) {
        return std::make_shared<HttpRequestHeaderModifier>(std::move(headerKey), std::move(headerValue));
    }

    const std::string& headerKey() const override { return m_headerKey; }
    const std::optional<std::string>& headerValue() const { return m_headerValue; }

    // Ignores the current value: the answer is headerValue().
    std::optional<std::string> modifyHeaderValue(const std::optional<std::string>&) const override {
        return m_headerValue;
    }

private:
    const std::string m_headerKey;
    const std::optional<std::string> m_headerValue;
};

}  // namespace ko
