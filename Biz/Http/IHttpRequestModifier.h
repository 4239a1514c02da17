// The request-modifier protocols: small objects that each contribute one
// aspect of an HTTP request (its URL, header fields or body) to the request
// builder, which folds an ordered list of them over a new request.
//
// Thread affinity: a modifier is built on one thread and then only read; its
// operations are const and safe from any thread.
#pragma once

#include "platform/http/HttpTypes.h"

#include <optional>
#include <string>

namespace ko {

class IHttpRequestURLModifier {
public:
    virtual ~IHttpRequestURLModifier() = default;
    // The URL to use instead of `url` (absolute URL text; empty means none).
    virtual std::string modifyURL(std::string url) const = 0;
};

class IHttpRequestBodyModifier {
public:
    virtual ~IHttpRequestBodyModifier() = default;
    // The body to use instead of `body` (raw bytes; none means no body).
    virtual std::optional<std::string> modifyBodyData(std::optional<std::string> body) const = 0;
};

class IHttpRequestModifier : public IHttpRequestURLModifier, public IHttpRequestBodyModifier {
public:
    // Run before and after the bodies are made; each answers the request to go on with.
    virtual http::URLRequest preProcessRequest(http::URLRequest request) const = 0;
    virtual http::URLRequest postProcessRequest(http::URLRequest request) const = 0;
};

}  // namespace ko
