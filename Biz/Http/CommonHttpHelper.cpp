// The common runner: one attempt per session manager, the completion under a
// guarded run, the retry through the next endpoint; and image downloads.
#include "Biz/Http/CommonHttpHelper.h"

#include "Biz/Framework/BlockOperationHelper.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Http/HttpHelper.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/FileHelper.h"
#include "Biz/Util/KoBMAppFileManager.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IImageCodec.h"
#include "Biz/interfaces/IKOBMCookieHelper.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/Clock.h"
#include "platform/SecretMask.h"
#include "platform/http/TransportError.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace ko {

namespace {

using Json = nlohmann::ordered_json;

bool commonHttpFlag(const Json& userInfo, const char* key, bool fallback) {
    if (!userInfo.is_object() || !userInfo.contains(key)) return fallback;
    const Json& value = userInfo[key];
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return fallback;
}

void commonHttpDropNulls(Json& value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            if (it->is_null()) {
                it = value.erase(it);
            } else {
                commonHttpDropNulls(*it);
                ++it;
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) commonHttpDropNulls(item);
    }
}

std::string commonHttpHeaderText(const http::HeaderFields& headers) {
    Json fields = Json::object();
    for (const auto& [name, value] : headers.fields()) fields[name] = value;
    return fields.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool commonHttpTaggedCode(int code) {
    return code == -1001 || (code <= -1200 && code >= -1206) || code == -2000;
}

struct CommonHttpAttempt {
    CommonHttpHelper::Services services;
    std::string url;  // as the caller gave it
    Json userInfo;
    std::int64_t retryCount = 0;
    CommonHttpHelper::BeforeBlock before;
    CommonHttpHelper::FinishBlock finish;
    std::optional<KoBMIpEndPoint> endpoint;
    std::shared_ptr<HttpSessionManager> manager;
    CommonHttpHelper::ResponseDecoder decoder = CommonHttpHelper::ResponseDecoder::Json;
    std::string requestURL;
    Clock::TimePoint start;
    // The task of this attempt; set under the lock before its completion can read it.
    std::mutex taskLock;
    std::shared_ptr<HttpDataTask> task;
};

void commonHttpDecode(CommonHttpHelper::Result& result, CommonHttpHelper::ResponseDecoder decoder,
                      const std::string& body) {
    if (result.error) return;
    const int status = result.response ? result.response->statusCode : 0;
    if (status < 200 || status > 299) {
        result.error = Error(CommonHttpHelper::kDecoderErrorDomain, CommonHttpHelper::kBadStatus,
                             "Request failed: (" + std::to_string(status) + ")");
        return;
    }
    if (decoder == CommonHttpHelper::ResponseDecoder::Data) {
        result.responseData = body;
        return;
    }
    if (body.empty() || body == " ") return;
    Json object = Json::parse(body, nullptr, false);
    if (object.is_discarded()) {
        result.error = Error(CommonHttpHelper::kDecoderErrorDomain, CommonHttpHelper::kNotJson,
                             "the answer is not JSON");
        return;
    }
    commonHttpDropNulls(object);
    result.responseObject = std::move(object);
}

void commonHttpRecord(const CommonHttpAttempt& attempt, const CommonHttpHelper::Result& result, int isFinal,
                      double cost) {
    if (!attempt.services.statistics) return;
    attempt.services.statistics->sendHttpRequestResult(
        attempt.endpoint ? &*attempt.endpoint : nullptr, result.error.value_or(Error()), result.response,
        Json{{"is_final", isFinal},
             {"url", attempt.url},
             {"retry_count", attempt.retryCount},
             {"cost_time", static_cast<std::int64_t>(cost * 1000)}});
}

void commonHttpComplete(const std::shared_ptr<CommonHttpAttempt>& attempt, CommonHttpHelper::Result result,
                        const std::string& body) {
    attempt->manager->cleanSession();
    const double cost =
        std::chrono::duration<double>(attempt->services.http.clockOrDefault().now() - attempt->start).count();
    commonHttpDecode(result, attempt->decoder, body);
    const std::string proxy = attempt->endpoint ? attempt->endpoint->proxy : "";
    const int status = result.response ? result.response->statusCode : 0;
    char costText[32];
    std::snprintf(costText, sizeof costText, "%0.4f", cost);
    const std::string errorText = result.error ? result.error->describe() : "(null)";
    if (commonHttpFlag(attempt->userInfo, CommonHttpHelper::kNoLogBody, false)) {
        KO_LOG(LogHelper::kInfo, "结束HTTP请求:url=" + attempt->requestURL + ", proxy=" + proxy + ", cost=[" +
                                     costText + " s], statusCode=" + std::to_string(status) +
                                     " error=" + errorText);
    } else {
        const std::string object = result.responseObject ? result.responseObject->dump()
                                   : result.responseData
                                       ? "<" + std::to_string(result.responseData->size()) + " bytes>"
                                       : "(null)";
        KO_LOG(LogHelper::kInfo,
               SecretMask::redact("结束HTTP请求:url=" + attempt->requestURL + ", proxy=" + proxy +
                                  ", cost=[" + costText + " s], statusCode=" + std::to_string(status) +
                                  ", error=" + errorText + " responseObject=" + object));
    }
    if (result.error) {
        const Error& error = *result.error;
        if (commonHttpTaggedCode(error.code)) {
            const bool redirected =
                attempt->services.systemRedirects
                    ? attempt->services.systemRedirects()
                    : MiscHelper::isHaveProxy() || MiscHelper::isHaveHost(MiscHelper::allUnusualHost(
                                                       attempt->services.http.endpoints.get()));
            if (redirected) {
                KO_LOG(LogHelper::kError, "tag http error: " + error.describe());
                if (attempt->services.statistics) attempt->services.statistics->tagHttpError(error);
            }
        }
        if (attempt->endpoint && attempt->services.http.endpoints &&
            CommonHttpHelper::blamesEndpoint(error, result.response))
            attempt->services.http.endpoints->addCommonHttpFailedHost(attempt->endpoint->serviceDomain,
                                                                      attempt->endpoint->identify);
        // A request the caller cancelled is not sent again.
        const bool cancelled =
            error.domain == http::kHttpTransportErrorDomain && error.code == http::kTransportCancelled;
        if (!cancelled && attempt->endpoint && attempt->endpoint->needRetry &&
            HttpHelper::bNeedRetryWithoutProxyServer(error, result.response)) {
            KO_LOG(LogHelper::kInfo, "HTTP请求需要重试: url=" + attempt->endpoint->targetURL +
                                         " proxy=" + attempt->endpoint->proxy);
            commonHttpRecord(*attempt, result, 0, cost);
            CommonHttpHelper::dataTaskWithUrlStr(attempt->services, attempt->url, attempt->userInfo,
                                                 attempt->retryCount + 1, attempt->before, attempt->finish);
            return;
        }
    }
    commonHttpRecord(*attempt, result, 1, cost);
    if (attempt->finish) attempt->finish(result);
}

}  // namespace

// Transport failures that say something about the endpoint: not a cancel, a
// local write error, no network at all or a URL that never left the client.
bool CommonHttpHelper::blamesEndpoint(const Error& error, const std::optional<http::URLResponse>& response) {
    const int status = response ? response->statusCode : 0;
    if (status >= 500) return true;
    if (status != 0 || error.domain != http::kHttpTransportErrorDomain) return false;
    switch (error.code) {
        case http::kTransportCancelled:
        case http::kTransportCannotWriteBody:
        case http::kTransportNotConnectedToInternet:
        case http::kTransportBadURL:
        case http::kTransportUnsupportedURL:
            return false;
        default:
            return true;
    }
}

std::shared_ptr<HttpDataTask> CommonHttpHelper::dataTaskWithUrlStr(const Services& services,
                                                                   const std::string& url,
                                                                   const Json& userInfo, BeforeBlock before,
                                                                   FinishBlock finish) {
    return dataTaskWithUrlStr(services, url, userInfo, 0, std::move(before), std::move(finish));
}

std::shared_ptr<HttpDataTask> CommonHttpHelper::dataTaskWithUrlStr(const Services& services,
                                                                   const std::string& url,
                                                                   const Json& userInfo,
                                                                   std::int64_t retryCount,
                                                                   BeforeBlock before, FinishBlock finish) {
    auto attempt = std::make_shared<CommonHttpAttempt>();
    attempt->services = services;
    attempt->url = url;
    attempt->userInfo = userInfo.is_object() ? userInfo : Json::object();
    attempt->retryCount = retryCount;
    attempt->before = std::move(before);
    attempt->finish = std::move(finish);

    if (commonHttpFlag(attempt->userInfo, kUseCommonHttp, true) && services.http.endpoints)
        attempt->endpoint = services.http.endpoints->targetEndPointForDomain(url);
    double timeout = 0;
    if (attempt->userInfo.contains(kTimeout) && attempt->userInfo[kTimeout].is_number())
        timeout = attempt->userInfo[kTimeout].get<double>();
    std::string method = "POST";
    if (attempt->userInfo.contains(kMethod) && attempt->userInfo[kMethod].is_string() &&
        !attempt->userInfo[kMethod].get<std::string>().empty())
        method = attempt->userInfo[kMethod].get<std::string>();
    const Json parameters = attempt->userInfo.value(kParameter, Json());

    URLSessionConfiguration config =
        HttpHelper::sessionConfigWithIpEndPoint(attempt->endpoint ? &*attempt->endpoint : nullptr);
    if (!attempt->endpoint) {
        const std::string systemProxy = MiscHelper::systemProxyForURL(
            url, services.systemProxySettings ? services.systemProxySettings()
                                              : MiscHelper::getSystemProxySettings());
        const KoBMIpEndPoint viaSystem{url, systemProxy, {}, {}, false};
        if (!systemProxy.empty())
            config = HttpHelper::sessionConfigWithProxy(viaSystem.getProxyHost(), viaSystem.getProxyPort());
    }
    attempt->manager = HttpHelper::createHttpManagerWithTimeout(services.http, timeout, config);
    http::URLRequest request;
    request.url = attempt->endpoint ? attempt->endpoint->targetURL : url;
    request.httpMethod = method;
    if (!parameters.is_null()) {
        request.headers.set("Content-Type", "application/json");
        request.body = parameters.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (services.http.cookieHelper) services.http.cookieHelper->buildPassportCookiesForRequest(request);
    if (attempt->before) {
        Before context{attempt->manager, request, attempt->endpoint ? &*attempt->endpoint : nullptr,
                       attempt->decoder};
        attempt->before(context);
    }
    attempt->requestURL = request.url;

    std::string bodyText;
    if (request.body && request.body->size() <= 399) bodyText = *request.body;
    KO_LOG(LogHelper::kInfo,
           SecretMask::redact("开始HTTP请求:" + request.httpMethod + " url=" + request.url +
                              " proxy=" + (attempt->endpoint ? attempt->endpoint->proxy : "") +
                              " param=" + parameters.dump(-1, ' ', false, Json::error_handler_t::replace) +
                              " head=" + commonHttpHeaderText(request.headers) + " body=" + bodyText));

    attempt->start = services.http.clockOrDefault().now();
    std::lock_guard taskLock(attempt->taskLock);
    attempt->task = attempt->manager->dataTask(
        std::move(request), [attempt](const std::optional<http::URLResponse>& response,
                                      const std::string& body, const Error& error) {
            std::shared_ptr<IExceptionHandler> handler = attempt->services.exceptionHandler;
            if (!handler) handler = GlobalExceptionHandler::sharedInstance();
            BlockOperationHelper::runGuarded(
                [&] {
                    Result result;
                    {
                        std::lock_guard lock(attempt->taskLock);
                        result.task = attempt->task;
                    }
                    result.response = response;
                    if (error) result.error = error;
                    commonHttpComplete(attempt, std::move(result), body);
                },
                __FILE__, __LINE__, handler.get());
        });
    return attempt->task;
}

void CommonHttpHelper::downloadHttpImage(const Services& services, const std::string& url,
                                         const std::optional<std::string>& folder, ImageCallback callback) {
    const auto answer = [callback](std::optional<std::string> path, std::optional<Error> error) {
        if (callback) callback(path, error);
    };
    if (url.empty()) {
        answer(std::nullopt, Error(kEmptyUrlDomain, -1));
        return;
    }
    Error folderError;
    const auto directory =
        KoBMAppFileManager(services.currentUserId)
            .cache()
            ->createShareDirectoryIfNotExitsWithPath(folder.value_or(kDefaultImageFolder), &folderError);
    if (!directory) {
        KO_LOG(LogHelper::kError, "HTTP下载图片失败, 无法创建目录: " + folderError.describe());
        answer(std::nullopt, folderError ? folderError : Error(kNoImageDomain, -1));
        return;
    }
    const std::string path = *directory + "/" + StringHelper::MD5(url).value_or("");
    const std::int64_t existing = FileHelper::getFileSize(path);
    if (existing > 0) {
        KO_LOG(LogHelper::kInfo, "Find image in local: " + path + ", url:" + url);
        answer(path, std::nullopt);
        return;
    }
    KO_LOG(LogHelper::kInfo, "HTTP下载图片开始：" + path + "，url：" + url);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        KO_LOG(LogHelper::kInfo, "Detect 0 size head resource: url=" + url + "， path= " + path);
    std::string target = url;
    if (!MiscHelper::isParsableURL(url)) {
        KO_LOG(LogHelper::kInfo, "未能识别的 URL请求 url=" + url);
        target = MiscHelper::processLink(
            url, MiscHelper::LinkServices::fromDeployment(services.http.endpoints.get()));
    }
    const Json options{{kTimeout, 10}, {kNoLogBody, true}, {kMethod, "GET"}};
    dataTaskWithUrlStr(
        services, target, options, [](Before& before) { before.decoder = ResponseDecoder::Data; },
        [answer, path, url](const Result& result) {
            if (result.error) {
                KO_LOG(LogHelper::kInfo, "HTTP下载图片失败, 移除保存本地位置：" + path + "，url：" + url +
                                             ", error=" + result.error->describe());
                answer(std::nullopt, result.error);
                return;
            }
            const Error invalid(kNoImageDomain, -1, "response data is not valid");
            if (!result.responseData || result.responseData->empty()) {
                KO_LOG(LogHelper::kInfo, "HTTP下载图片失败，移除保存本地位置：" + path + "，url：" + url +
                                             ", error=(null), response data is not valid");
                answer(std::nullopt, invalid);
                return;
            }
            const std::string& data = *result.responseData;
            const auto codec = imageCodec();
            const bool isImage = codec && codec->pixelSize(data).has_value();
            bool written = false;
            if (isImage) {
                const std::string temporary = path + ".part";
                {
                    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                    out.write(data.data(), static_cast<std::streamsize>(data.size()));
                    written = static_cast<bool>(out);
                }
                std::error_code renameError;
                if (written) std::filesystem::rename(temporary, path, renameError);
                written = written && !renameError && FileHelper::getFileSize(path) > 0;
                if (!written) std::filesystem::remove(temporary, renameError);
            }
            if (written) {
                KO_LOG(LogHelper::kInfo, "HTTP下载图片成功 保存本地位置：" + path + "，url：" + url);
                answer(path, std::nullopt);
                return;
            }
            KO_LOG(LogHelper::kInfo, "HTTP下载图片失败，移除保存本地位置：" + path + "，url：" + url +
                                         ", length=" + std::to_string(data.size()) +
                                         ", error=(null), response data is not valid");
            std::error_code removeError;
            std::filesystem::remove(path, removeError);
            answer(std::nullopt, invalid);
        });
}

}  // namespace ko
