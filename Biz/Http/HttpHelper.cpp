// The request builder and the pure helpers of the HTTP layer. Building runs
// the modifiers in three passes (pre, body, post) so that a later modifier
// sees the header fields of every earlier one, and the body of the last body
// modifier wins; the session cookies go on last so no modifier can drop them.
#include "Biz/Http/HttpHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/IKOBMCookieHelper.h"
#include "platform/Exception.h"
#include "platform/SecretMask.h"

#include <algorithm>
#include <iterator>

namespace ko {

std::string HttpHelper::applyURLModifiers(std::string url, const Modifiers& modifiers) {
    for (const auto& modifier : modifiers)
        if (modifier) url = modifier->modifyURL(std::move(url));
    return url;
}

http::URLRequest HttpHelper::buildRequest(const std::string& url, const std::string& httpMethod,
                                          const Modifiers& modifiers, const IKOBMCookieHelper* cookieHelper) {
    std::string finalURL = applyURLModifiers(url, modifiers);
    if (finalURL.empty()) throw Exception(kBuildFailedExceptionName, kBuildFailedReason);

    http::URLRequest request;
    request.url = std::move(finalURL);
    request.httpMethod = httpMethod;
    for (const auto& modifier : modifiers)
        if (modifier) request = modifier->preProcessRequest(std::move(request));

    std::optional<std::string> body = std::string();
    for (const auto& modifier : modifiers)
        if (modifier) body = modifier->modifyBodyData(std::move(body));
    request.body = std::move(body);

    for (const auto& modifier : modifiers)
        if (modifier) request = modifier->postProcessRequest(std::move(request));
    if (cookieHelper) cookieHelper->buildPassportCookiesForRequest(request);
    return request;
}

bool HttpHelper::bNeedRetryWithoutProxyServer(const Error& error,
                                              const std::optional<http::URLResponse>& httpResponse) {
    const bool noAnswer = !httpResponse || !httpResponse->isHttp || httpResponse->statusCode == 0;
    const bool proxyFailure =
        std::find(std::begin(kRetryWithoutProxyCodes), std::end(kRetryWithoutProxyCodes), error.code) !=
        std::end(kRetryWithoutProxyCodes);
    if (!noAnswer && !proxyFailure) return false;
    KO_LOG(LogHelper::kInfo,
           "Need to retry request without proxy server = " + SecretMask::redact(error.describe()));
    return true;
}

std::string HttpHelper::getClientUserAgent() {
    return "macko/" + Environment::versionNameForUpdateChecking() + " JsVersion/" +
           std::to_string(kUserAgentScriptVersion) + " OSVersion/" + Environment::osVersion() +
           " Launch/native";
}

}  // namespace ko
