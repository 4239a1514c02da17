// ko::CommonHttpHelper: the asynchronous request runner of the business
// services, and image downloads into the user's share folder.
//
// A call names a URL text and an options object:
//   "httpUseCommonHttp" (bool, default true)  ask endpoint discovery for the
//                      URL's endpoint and go through its proxy; false sends
//                      to the URL as given, through the system proxy when
//                      one applies to it
//   "httpTimeout"      (seconds, default 0)   0: 5 s through a proxy, 15 s without
//   "httpMethod"       (text, default/empty "POST")
//   "httpParameter"    (any value)            sent as the JSON body
//   "httpNoLogBody"    (bool, default false)  keep the answer out of the end line
// Each attempt gets its own session manager. The `before` function may change
// the request, the manager and the decoder before the request starts; the
// JSON decoder drops members whose value is null. Every attempt is logged
// (secrets masked) and recorded for statistics. A failed transport or a 5xx
// answer marks the endpoint failed; when discovery says so and the failure is
// one a proxy causes, the request goes again through the next endpoint and
// only the last attempt reaches `finish`. An exception thrown by `finish` is
// wrapped and handed to the exception handler, never to the HTTP client.
//
// Thread affinity: the calls return at once and may be made from any thread;
// `before` runs on the calling thread, `finish` and image callbacks on the
// worker pool.
#pragma once

#include "Biz/Http/HttpContext.h"
#include "Biz/Http/HttpSessionManager.h"
#include "Biz/interfaces/IEndpointDirectory.h"
#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class IStatisticManager;
class IExceptionHandler;

class CommonHttpHelper {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kUseCommonHttp = "httpUseCommonHttp";
    static constexpr const char* kTimeout = "httpTimeout";
    static constexpr const char* kMethod = "httpMethod";
    static constexpr const char* kParameter = "httpParameter";
    static constexpr const char* kNoLogBody = "httpNoLogBody";

    // How an answer body becomes the response object.
    enum class ResponseDecoder {
        Json,  // 2xx required; the body read as JSON (empty: no object), null members dropped
        Data,  // 2xx required; the body bytes as they came
    };
    // Errors of the decoders (the status code of a rejected answer, or 3840
    // for a body that is not JSON).
    static constexpr const char* kDecoderErrorDomain = "KoHttpResponseDecoder";
    static constexpr int kBadStatus = -1011;
    static constexpr int kNotJson = 3840;

    // What `before` may change.
    struct Before {
        std::shared_ptr<HttpSessionManager>& manager;
        http::URLRequest& request;
        const KoBMIpEndPoint* endpoint;  // null when the URL is used as given
        ResponseDecoder& decoder;
    };
    // What `finish` receives; each part only when present.
    struct Result {
        std::optional<http::URLResponse> response;
        std::optional<Json> responseObject;       // the JSON decoder's object
        std::optional<std::string> responseData;  // the data decoder's bytes
        std::optional<Error> error;
        std::shared_ptr<HttpDataTask> task;  // the attempt that finished
    };
    using BeforeBlock = std::function<void(Before&)>;
    using FinishBlock = std::function<void(const Result&)>;
    using ImageCallback =
        std::function<void(const std::optional<std::string>& path, const std::optional<Error>& error)>;

    // What the runner works with. Null services are absent: no statistics,
    // exceptions go to the shared GlobalExceptionHandler, and the system
    // redirect check reads the environment and /etc/hosts.
    struct Services {
        HttpContext http;
        std::shared_ptr<IStatisticManager> statistics;
        std::shared_ptr<IExceptionHandler> exceptionHandler;
        // Whether a system proxy or a hosts-file entry redirects the company's hosts.
        std::function<bool()> systemRedirects;
        // The system proxy settings (see MiscHelper::getSystemProxySettings);
        // null: read from the environment at each request.
        std::function<Json()> systemProxySettings;
        // The signed-in user, whose share folder receives downloaded images.
        std::int64_t currentUserId = 0;
    };

    CommonHttpHelper() = delete;

    // Starts the first attempt and answers its task.
    static std::shared_ptr<HttpDataTask> dataTaskWithUrlStr(const Services& services, const std::string& url,
                                                            const Json& userInfo, BeforeBlock before,
                                                            FinishBlock finish);
    static std::shared_ptr<HttpDataTask> dataTaskWithUrlStr(const Services& services, const std::string& url,
                                                            const Json& userInfo, std::int64_t retryCount,
                                                            BeforeBlock before, FinishBlock finish);

    // Whether a failed attempt counts against its endpoint: a 5xx answer, or a
    // transport error without an answer other than a cancel, a local write
    // error, no network at all, or a URL that never left the client.
    static bool blamesEndpoint(const Error& error, const std::optional<http::URLResponse>& response);

    static constexpr const char* kDefaultImageFolder = "/share_msg_images";
    static constexpr const char* kEmptyUrlDomain = "downloadImageResourceWithHttp url empty";
    static constexpr const char* kNoImageDomain = "downloadHeadResourceWithHttp url empty";
    // Downloads the image at `url` into the user's share folder `folder`
    // (none: kDefaultImageFolder), named by the lower-case MD5 of the URL
    // text. A non-empty file already there is answered without a request; a
    // body that is no image leaves no file. Decoding goes through ko::imageCodec().
    static void downloadHttpImage(const Services& services, const std::string& url,
                                  const std::optional<std::string>& folder, ImageCallback callback);
};

}  // namespace ko
