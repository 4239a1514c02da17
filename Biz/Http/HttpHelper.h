// ko::HttpHelper: the synchronous request layer and the toolbox the other HTTP
// code shares: builds a request by folding request modifiers over it, sends it
// through a URLRequestOperation with up to four attempts, judges the outcome
// and turns every failure into a named exception, makes the session
// configurations that use an endpoint's proxy, decides whether a failed
// proxied request should go again through another endpoint, gives the
// client's User-Agent text, and reads JSON.
//
// Sends take the HttpContext they run on (engine, endpoint discovery, login
// state, cloud-file statistics, service host names). Failures raise a
// ko::Exception named:
//   "CancelException"           the control was cancelled before sending
//   "NetworkNeedRetryException" a time-out of an object-store or gateway
//                               cloud-file request (the transfer retries)
//   "NetworkOperationException" a transport error, or no HTTP answer
//   "HttpResponseException"     a status other than 200 and 206
//   "JSONParsingException"      a JSON send whose body does not read
// A file-share request that timed out or found no network goes again, at most
// three times, unless the control was cancelled or the user is offline.
//
// Thread affinity: stateless static functions, safe from any thread; the
// sends block the calling thread (a background one).
#pragma once

#include "Biz/Http/HttpContext.h"
#include "Biz/Http/IHttpRequestModifier.h"
#include "Biz/Http/IHttpResponseParser.h"
#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class IKOBMCookieHelper;
class IExecutionControl;
class URLResponseWrapper;
class HttpSessionManager;
struct KoBMIpEndPoint;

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

    static constexpr const char* kNeedRetryExceptionName = "NetworkNeedRetryException";
    static constexpr const char* kNetworkExceptionName = "NetworkOperationException";
    static constexpr const char* kResponseExceptionName = "HttpResponseException";
    // The highest retry count at which a time-out is sent again.
    static constexpr std::int64_t kMaxRetryCount = 3;

    // The host of an absolute URL (no user info, port or brackets); empty when there is none.
    static std::string hostOfURL(const std::string& url);

    // Builds (buildRequest with the context's cookie helper), then sends as below.
    static std::shared_ptr<URLResponseWrapper> sendRequest(
        const HttpContext& context, const std::string& url, const std::string& httpMethod,
        const Modifiers& modifiers, std::shared_ptr<IHttpResponseParser> responseParser,
        const std::shared_ptr<IExecutionControl>& control);
    // Sends through a request operation and checks the answer; sends again
    // while checkResponse() asks for it. Null without a request; raises on failure.
    static std::shared_ptr<URLResponseWrapper> sendRequest(
        const HttpContext& context, const std::optional<http::URLRequest>& request,
        std::shared_ptr<IHttpResponseParser> responseParser,
        const std::shared_ptr<IExecutionControl>& control, std::int64_t retryCount = 0);
    // True when the request should go again (see the class comment); false for
    // a success; raises for every failure.
    static bool checkResponse(const HttpContext& context, const std::shared_ptr<URLResponseWrapper>& wrapper,
                              const std::string& rawHost, const http::URLRequest& request,
                              const std::shared_ptr<IExecutionControl>& control, std::int64_t retryCount);

    // Sends that build the request from a header object (string values; null
    // values are skipped) and a body, without modifiers.
    static nlohmann::ordered_json sendRequestForJSONResult(const HttpContext& context, const std::string& url,
                                                           const std::string& httpMethod,
                                                           const Modifiers& modifiers,
                                                           const std::shared_ptr<IExecutionControl>& control);
    static nlohmann::ordered_json sendRequestForJSONResult(const HttpContext& context, const std::string& url,
                                                           const std::string& httpMethod,
                                                           const nlohmann::ordered_json& header,
                                                           const std::optional<std::string>& body,
                                                           const std::shared_ptr<IExecutionControl>& control);
    static std::shared_ptr<URLResponseWrapper> sendRequestForMemory(
        const HttpContext& context, const std::string& url, const std::string& httpMethod,
        const nlohmann::ordered_json& header, const std::optional<std::string>& body,
        const std::shared_ptr<IExecutionControl>& control);
    // The response head alone.
    static std::optional<http::URLResponse> sendRequestHeader(
        const HttpContext& context, const std::string& url, const std::string& httpMethod,
        const nlohmann::ordered_json& header, const std::optional<std::string>& body,
        const std::shared_ptr<IExecutionControl>& control);
    // The body into `filePath` (appended when isAppend); answers the path.
    static std::filesystem::path sendRequestForFile(const HttpContext& context, const std::string& url,
                                                    const std::string& httpMethod,
                                                    const nlohmann::ordered_json& header,
                                                    const std::optional<std::string>& body,
                                                    const std::filesystem::path& filePath, bool isAppend,
                                                    const std::shared_ptr<IExecutionControl>& control);
    // The request those sends build.
    static http::URLRequest buildRequest(const HttpContext& context, const std::string& url,
                                         const std::string& httpMethod, const nlohmann::ordered_json& header,
                                         const std::optional<std::string>& body);

    // An ephemeral configuration through the proxy host:port when both are
    // valid; otherwise the default configuration (logged).
    static URLSessionConfiguration sessionConfigWithProxy(const std::string& proxyHost,
                                                          std::int64_t proxyPort);
    // The endpoint's proxy when it has a valid one; otherwise the default
    // configuration, with proxyConfig 1 one that forbids any proxy.
    static URLSessionConfiguration sessionConfigWithIpEndPoint(const KoBMIpEndPoint* endpoint,
                                                               unsigned proxyConfig = 0);
    // An asynchronous client on `config` (see HttpSessionManager.h). Time-out:
    // `seconds` when above 0; at 0, 5 s through a proxy and 15 s without; below
    // 0 the client's default.
    static std::shared_ptr<HttpSessionManager> createHttpManagerWithTimeout(
        const HttpContext& context, double seconds, const URLSessionConfiguration& config);

    // Whether the URL names the object-store or the file-share host.
    static bool checkWhetherURLReallyNeedHttpProxy(const HttpContext& context, const std::string& url);

    // The program-wide JSON reader: data is parsed (null and *error set when it
    // does not read); an already parsed value comes back unchanged.
    static nlohmann::ordered_json JSONObjectWithData(std::string_view data, Error* error = nullptr);
    static const nlohmann::ordered_json& JSONObjectWithData(const nlohmann::ordered_json& object) {
        return object;
    }
};

}  // namespace ko
