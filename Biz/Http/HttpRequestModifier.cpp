// The base request modifier: header fields through header modifiers.
#include "Biz/Http/HttpRequestModifier.h"

namespace ko {

http::URLRequest HttpRequestModifier::preProcessRequest(http::URLRequest request) const {
    for (const auto& modifier : headerModifiers())
        if (modifier) applyHeaderModifier(request, *modifier);
    return request;
}

http::URLRequest& HttpRequestModifier::applyHeaderModifier(http::URLRequest& request,
                                                           const IHttpRequestHeaderModifier& modifier) {
    const std::string& key = modifier.headerKey();
    if (key.empty()) return request;
    const std::optional<std::string> value = modifier.modifyHeaderValue(request.headers.value(key));
    if (value)
        request.headers.set(key, *value);
    else
        request.headers.remove(key);
    return request;
}

}  // namespace ko
