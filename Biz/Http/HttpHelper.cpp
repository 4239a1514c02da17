// The request builder and the pure helpers of the HTTP layer. Building runs
// the modifiers in three passes (pre, body, post) so that a later modifier
// sees the header fields of every earlier one, and the body of the last body
// modifier wins; the session cookies go on last so no modifier can drop them.
#include "Biz/Http/HttpHelper.h"

#include "Biz/Framework/ExceptionHelper.h"
#include "Biz/Framework/IExecutionControl.h"
#include "Biz/Http/HttpResponseFileParser.h"
#include "Biz/Http/HttpResponseJSONParser.h"
#include "Biz/Http/HttpSessionManager.h"
#include "Biz/Http/URLRequestOperation.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/ICloudFileTransfer.h"
#include "Biz/interfaces/IEndpointDirectory.h"
#include "Biz/interfaces/IKOBMCookieHelper.h"
#include "Biz/interfaces/ILoginStatusSource.h"
#include "platform/Exception.h"
#include "platform/JsonNesting.h"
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

// ---- The synchronous sends and their checks ----------------------------

namespace ko {

namespace {

bool httpHelperIsSuccess(const std::optional<http::URLResponse>& response) {
    return response && (response->statusCode == 200 || response->statusCode == 206);
}

std::string httpHelperResultText(const HttpResultData& data) {
    if (const auto* bytes = std::get_if<std::string>(&data)) return *bytes;
    if (const auto* json = std::get_if<nlohmann::ordered_json>(&data)) return json->dump();
    if (const auto* path = std::get_if<std::filesystem::path>(&data)) return path->string();
    return "No result data";
}

// A JSON send's answer: the parsed object, or null.
nlohmann::ordered_json httpHelperJsonResult(const std::shared_ptr<URLResponseWrapper>& wrapper) {
    if (!wrapper) return nullptr;
    const HttpResultData data = wrapper->resultData();
    const auto* json = std::get_if<nlohmann::ordered_json>(&data);
    return json ? *json : nlohmann::ordered_json();
}

}  // namespace

std::string HttpHelper::hostOfURL(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    std::string host = url.substr(start + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        return close == std::string::npos ? std::string() : host.substr(1, close - 1);
    }
    return host.substr(0, host.find(':'));
}

std::shared_ptr<URLResponseWrapper> HttpHelper::sendRequest(
    const HttpContext& context, const std::string& url, const std::string& httpMethod,
    const Modifiers& modifiers, std::shared_ptr<IHttpResponseParser> responseParser,
    const std::shared_ptr<IExecutionControl>& control) {
    const http::URLRequest request = buildRequest(url, httpMethod, modifiers, context.cookieHelper.get());
    return sendRequest(context, request, std::move(responseParser), control, 0);
}

std::shared_ptr<URLResponseWrapper> HttpHelper::sendRequest(
    const HttpContext& context, const std::optional<http::URLRequest>& request,
    std::shared_ptr<IHttpResponseParser> responseParser, const std::shared_ptr<IExecutionControl>& control,
    std::int64_t retryCount) {
    if (!request) return nullptr;
    std::shared_ptr<CloudFileRequest> cloudRequest;
    if (control && context.cloudFiles)
        cloudRequest = context.cloudFiles->cloudFileRequestFor(control->bindObject());
    if (cloudRequest) context.cloudFiles->recordCloudFileRequestHeader(cloudRequest, request->headers);

    const auto operation = URLRequestOperation::create(context, request, responseParser);
    const auto wrapper = operation->sendRequest(control);
    const http::URLRequest sent = operation->finalRequest().value_or(*request);
    if (checkResponse(context, wrapper, hostOfURL(request->url), sent, control, retryCount + 1)) {
        if (cloudRequest) context.cloudFiles->recordCloudFileStageRetry(cloudRequest);
        return sendRequest(context, request, std::move(responseParser), control, retryCount + 1);
    }
    return wrapper;
}

bool HttpHelper::checkResponse(const HttpContext& context, const std::shared_ptr<URLResponseWrapper>& wrapper,
                               const std::string& rawHost, const http::URLRequest& request,
                               const std::shared_ptr<IExecutionControl>& control, std::int64_t retryCount) {
    if (!wrapper) return false;
    const Error error = wrapper->error();
    const std::optional<http::URLResponse> httpResponse = wrapper->httpResponse();
    const std::string url = request.url;
    std::int64_t code = -1;
    std::string message = "URL:" + url + " Error:Unknown Error";

    if (error.isError() || !httpHelperIsSuccess(httpResponse)) {
        const bool online = !context.login || context.login->isCurrentUserOnLine();
        const bool cancelled = control && control->isCancelled();
        if (!cancelled && online) {
            if (error.isError()) {
                code = error.code;
                message = error.message.empty() ? error.describe() : error.message;
                if (httpResponse && !httpHelperIsSuccess(httpResponse)) {
                    code = httpResponse->statusCode;
                    message = "httpcode:" + std::to_string(httpResponse->statusCode) + " " + message;
                }
            } else if (httpResponse) {
                code = httpResponse->statusCode;
                message = "URL:" + url + " Error:Http response is not 200";
            }
            std::shared_ptr<CloudFileRequest> cloudRequest;
            if (control && context.cloudFiles)
                cloudRequest = context.cloudFiles->cloudFileRequestFor(control->bindObject());
            if (retryCount <= kMaxRetryCount && (code == -1001 || code == -1009)) {
                if (!context.fileShareHost.empty() && rawHost == context.fileShareHost) {
                    KO_LOG(LogHelper::kInfo, SecretMask::redact("文件传输需要重试FSHARE-URL:" + url));
                    return true;
                }
                if (cloudRequest &&
                    ((!context.objectStoreHost.empty() && rawHost == context.objectStoreHost) ||
                     cloudRequest->uszArudaProxy())) {
                    KO_LOG(LogHelper::kInfo, SecretMask::redact("文件传输需要重试VUD-URL:" + url));
                    throw Exception(
                        kNeedRetryExceptionName, "NeedRetry",
                        {{"host", hostOfURL(url)}, {"url", url}, {"errMsg", message}, {"httpcode", code}});
                }
            }
            if (cloudRequest)
                context.cloudFiles->recordCloudFileStageFail(cloudRequest, code, 0, url, message);
        }
    }

    const std::string resultData = httpHelperResultText(wrapper->resultData());
    if (error.isError()) {
        const auto response = wrapper->response();
        throw ExceptionHelper::exceptionWithError(
            error, kNetworkExceptionName, {},
            {{"responseURL", response && !response->url.empty() ? response->url : "No response url"},
             {"resultdata", resultData},
             {"url", url},
             {"errMsg", error.message},
             {"httpcode", -1}});
    }
    if (!httpResponse)
        throw Exception(kNetworkExceptionName, "Http response is empty.",
                        {{"resultdata", resultData},
                         {"url", url},
                         {"errMsg", "Http response is empty"},
                         {"httpcode", -1}});
    if (!httpHelperIsSuccess(httpResponse)) {
        const int status = httpResponse->statusCode;
        throw Exception(kResponseExceptionName,
                        "Server returned HTTP response code: " + std::to_string(status),
                        {{"responseURL", httpResponse->url.empty() ? "No response url" : httpResponse->url},
                         {"resultdata", resultData},
                         {"httpcode", status},
                         {"url", url},
                         {"errMsg", "Error:Http response is not 200,statusCode=" + std::to_string(status) +
                                        ",URL:" + url + " "}});
    }
    return false;
}

http::URLRequest HttpHelper::buildRequest(const HttpContext& context, const std::string& url,
                                          const std::string& httpMethod, const nlohmann::ordered_json& header,
                                          const std::optional<std::string>& body) {
    if (url.empty()) throw Exception(kBuildFailedExceptionName, kBuildFailedReason);
    http::URLRequest request;
    request.url = url;
    request.httpMethod = httpMethod;
    if (header.is_object()) {
        for (const auto& [name, value] : header.items()) {
            if (value.is_null()) continue;
            request.headers.append(name, value.is_string() ? value.get<std::string>() : value.dump());
        }
    }
    request.body = body;
    if (context.cookieHelper) context.cookieHelper->buildPassportCookiesForRequest(request);
    return request;
}

nlohmann::ordered_json HttpHelper::sendRequestForJSONResult(
    const HttpContext& context, const std::string& url, const std::string& httpMethod,
    const Modifiers& modifiers, const std::shared_ptr<IExecutionControl>& control) {
    const auto wrapper =
        sendRequest(context, url, httpMethod, modifiers, std::make_shared<HttpResponseJSONParser>(), control);
    return httpHelperJsonResult(wrapper);
}

nlohmann::ordered_json HttpHelper::sendRequestForJSONResult(
    const HttpContext& context, const std::string& url, const std::string& httpMethod,
    const nlohmann::ordered_json& header, const std::optional<std::string>& body,
    const std::shared_ptr<IExecutionControl>& control) {
    const auto wrapper = sendRequest(context, buildRequest(context, url, httpMethod, header, body),
                                     std::make_shared<HttpResponseJSONParser>(), control);
    return httpHelperJsonResult(wrapper);
}

std::shared_ptr<URLResponseWrapper> HttpHelper::sendRequestForMemory(
    const HttpContext& context, const std::string& url, const std::string& httpMethod,
    const nlohmann::ordered_json& header, const std::optional<std::string>& body,
    const std::shared_ptr<IExecutionControl>& control) {
    return sendRequest(context, buildRequest(context, url, httpMethod, header, body),
                       std::make_shared<HttpResponseMemoryParser>(), control);
}

std::optional<http::URLResponse> HttpHelper::sendRequestHeader(
    const HttpContext& context, const std::string& url, const std::string& httpMethod,
    const nlohmann::ordered_json& header, const std::optional<std::string>& body,
    const std::shared_ptr<IExecutionControl>& control) {
    const auto wrapper = sendRequestForMemory(context, url, httpMethod, header, body, control);
    return wrapper ? wrapper->response() : std::nullopt;
}

std::filesystem::path HttpHelper::sendRequestForFile(const HttpContext& context, const std::string& url,
                                                     const std::string& httpMethod,
                                                     const nlohmann::ordered_json& header,
                                                     const std::optional<std::string>& body,
                                                     const std::filesystem::path& filePath, bool isAppend,
                                                     const std::shared_ptr<IExecutionControl>& control) {
    const auto wrapper = sendRequest(context, buildRequest(context, url, httpMethod, header, body),
                                     std::make_shared<HttpResponseFileParser>(filePath, isAppend), control);
    if (!wrapper) return {};
    const HttpResultData data = wrapper->resultData();
    const auto* path = std::get_if<std::filesystem::path>(&data);
    return path ? *path : std::filesystem::path();
}

URLSessionConfiguration HttpHelper::sessionConfigWithProxy(const std::string& proxyHost,
                                                           std::int64_t proxyPort) {
    URLSessionConfiguration config;
    if (proxyPort > 0 && proxyPort <= 65535 && !proxyHost.empty()) {
        config.ephemeral = true;
        config.connectionProxyDictionary =
            nlohmann::ordered_json{{URLSessionConfiguration::kHTTPEnable, 1},
                                   {URLSessionConfiguration::kHTTPSEnable, 1},
                                   {URLSessionConfiguration::kHTTPProxy, proxyHost},
                                   {URLSessionConfiguration::kHTTPSProxy, proxyHost},
                                   {URLSessionConfiguration::kHTTPPort, proxyPort},
                                   {URLSessionConfiguration::kHTTPSPort, proxyPort}};
        return config;
    }
    KO_LOG(LogHelper::kInfo, "Return a default session for no valid proxy server!");
    return config;
}

URLSessionConfiguration HttpHelper::sessionConfigWithIpEndPoint(const KoBMIpEndPoint* endpoint,
                                                                unsigned proxyConfig) {
    if (endpoint && !endpoint->proxy.empty()) {
        const std::string host = endpoint->getProxyHost();
        const std::int64_t port = endpoint->getProxyPort();
        if (!host.empty() && port > 0) {
            KO_LOG(LogHelper::kInfo,
                   "Proxy server is: proxyHost=" + host + ", proxyPort=" + std::to_string(port));
            return sessionConfigWithProxy(host, port);
        }
    }
    URLSessionConfiguration config;
    if (proxyConfig == 1) config.connectionProxyDictionary = nlohmann::ordered_json::object();
    return config;
}

std::shared_ptr<HttpSessionManager> HttpHelper::createHttpManagerWithTimeout(
    const HttpContext& context, double seconds, const URLSessionConfiguration& config) {
    double timeout = HttpSessionManager::kDefaultTimeout;
    if (seconds > 0)
        timeout = seconds;
    else if (seconds == 0)
        timeout = config.hasProxy() ? 5.0 : 15.0;
    return HttpSessionManager::create(context, config, timeout);
}

bool HttpHelper::checkWhetherURLReallyNeedHttpProxy(const HttpContext& context, const std::string& url) {
    if (url.empty()) return false;
    for (const std::string* host : {&context.objectStoreHost, &context.fileShareHost}) {
        if (!host->empty() && url.find(*host) != std::string::npos) {
            KO_LOG(LogHelper::kDebug, "Current Url=" + SecretMask::redact(url) + " really need http proxy");
            return true;
        }
    }
    return false;
}

nlohmann::ordered_json HttpHelper::JSONObjectWithData(std::string_view data, Error* error) {
    if (const unsigned long line = jsonNestingViolationLine(data, HttpResponseJSONParser::kMaxDepth);
        line != 0) {
        if (error)
            *error = Error(HttpResponseJSONParser::kErrorDomain, HttpResponseJSONParser::kErrorCode,
                           "JSON nested too deep at line " + std::to_string(line));
        return nullptr;
    }
    try {
        return nlohmann::ordered_json::parse(data);
    } catch (const nlohmann::json::parse_error& e) {
        if (error)
            *error = Error(HttpResponseJSONParser::kErrorDomain, HttpResponseJSONParser::kErrorCode,
                           "JSON text did not read at byte " + std::to_string(e.byte));
        return nullptr;
    }
}

}  // namespace ko
