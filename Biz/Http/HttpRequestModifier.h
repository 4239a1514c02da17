// HttpRequestModifier: the base of every request modifier. On its own it
// changes nothing but the header fields its header modifiers name; subclasses
// override headerModifiers() to supply fixed ones and modifyBodyData() to
// make a body.
//
// Thread affinity: configure on one thread before use; afterwards the const
// operations are safe from any thread.
#pragma once

#include "Biz/Http/IHttpRequestHeaderModifier.h"
#include "Biz/Http/IHttpRequestModifier.h"

#include <memory>
#include <vector>

namespace ko {

class HttpRequestModifier : public IHttpRequestModifier {
public:
    using HeaderModifiers = std::vector<std::shared_ptr<const IHttpRequestHeaderModifier>>;

    ~HttpRequestModifier() override = default;

    virtual HeaderModifiers headerModifiers() const { return m_headerModifiers; }
    void setHeaderModifiers(HeaderModifiers modifiers) { m_headerModifiers = std::move(modifiers); }

    std::string modifyURL(std::string url) const override { return url; }
    std::optional<std::string> modifyBodyData(std::optional<std::string> body) const override { return body; }
    // Applies headerModifiers() in order.
    http::URLRequest preProcessRequest(http::URLRequest request) const override;
    http::URLRequest postProcessRequest(http::URLRequest request) const override { return request; }

    // Replaces the field named by the modifier's key with what the modifier
    // makes of its current value (none removes it); a modifier without a key
    // changes nothing.
    static http::URLRequest& applyHeaderModifier(http::URLRequest& request,
                                                 const IHttpRequestHeaderModifier& modifier);

private:
    HeaderModifiers m_headerModifiers;
};

}  // namespace ko
