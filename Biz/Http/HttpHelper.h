// ko::HttpHelper: the shared toolbox of the HTTP request layer: builds a
// request by folding request modifiers over it, decides whether a failed
// proxied request should go again through another endpoint, and gives the
// client's User-Agent text.
//
// Thread affinity: stateless static functions, safe from any thread.
#pragma once

#include "Biz/Http/IHttpRequestModifier.h"
#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class IKOBMCookieHelper;

class HttpHelper {
public:
    using Modifiers = std::vector<std::shared_ptr<const IHttpRequestModifier>>;

    // What buildRequest() raises when the URL comes out empty.
    static constexpr const char* kBuildFailedExceptionName = "Failed to build url request.";
    static constexpr const char* kBuildFailedReason = "Url is empty.";
    // The script version the User-Agent names.
    static constexpr int kUserAgentScriptVersion = 6;

    HttpHelper() = delete;

    // The URL after every modifier's modifyURL() in order (null entries skipped).
    static std::string applyURLModifiers(std::string url, const Modifiers& modifiers);

    // A request for the URL (after the URL modifiers) and the method, then, in
    // order: every modifier's preProcessRequest(); the body folded through every
    // modifyBodyData() from an empty body (the last answer wins, none: no
    // body); every postProcessRequest(); last the session cookies through
    // `cookieHelper` (none: no cookies are added). Throws a ko::Exception named
    // kBuildFailedExceptionName with kBuildFailedReason and no user info when
    // the URL comes out empty; nothing else runs then.
    static http::URLRequest buildRequest(const std::string& url, const std::string& httpMethod,
                                         const Modifiers& modifiers, const IKOBMCookieHelper* cookieHelper);

    // Whether a failed request should go again without its proxy: there is no
    // HTTP response (or its status is 0), or the error is one of the transport
    // failures a proxy can cause (kRetryWithoutProxyCodes). A true answer is logged.
    static bool bNeedRetryWithoutProxyServer(const Error& error,
                                             const std::optional<http::URLResponse>& httpResponse);

    // Transport error codes that send a proxied request to another endpoint:
    // -1004 cannot connect, -1003 cannot find host, -1005 connection lost,
    // 306 / 310 HTTP / HTTPS proxy failure, 311 unexpected CONNECT answer,
    // 302 HTTP connection lost, 54 reset by peer, -1001 timed out.
    static constexpr int kRetryWithoutProxyCodes[] = {-1004, -1003, -1005, 306, 310, 311, 302, 54, -1001};

    // "macko/<update version> JsVersion/6 OSVersion/<os version> Launch/native".
    static std::string getClientUserAgent();
};

}  // namespace ko
