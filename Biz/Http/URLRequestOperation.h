// ko::URLRequestOperation: one HTTP exchange of the synchronous request layer.
//
// sendRequest() blocks the calling thread until the exchange has ended and
// answers the response head, the error and the parsed body in one
// URLResponseWrapper. On the way it: chooses the endpoint for the request's
// host (HttpContext::endpoints), sends through that endpoint's proxy, adds the
// gateway headers a proxied cloud-file request needs, streams the body into
// the response parser, reports progress to the control at most every 0.5 s
// (plus the last value of a burst, on the main queue), stops at once on the
// control's cancel or when the signed-in user goes offline, marks the
// endpoint failed after a transport error or a 5xx answer (never after a
// cancel, going offline or a local write error), and moves once to another
// endpoint when a proxied one failed and the parser is not a file parser.
//
//   sendRequest --> attempt: setup, endpoint, headers, start transfer
//                      |  head --> open stream, progress 100 on the sub-controls
//                      |  body --> stream (dropped once finished), progress
//                      |  complete / cancel / offline --> finished
//                   wake --> mark endpoint? --> retry elsewhere? --> wrapper
//
// Transfer events run on a serial queue of the operation's own; listeners
// run on whatever thread fires them. The operation must live in a shared_ptr
// (create()); its listeners hold it weakly and go away with it.
//
// Thread affinity: sendRequest() from a background thread (never the main
// thread: deferred progress is delivered there). Accessors are safe from any thread.
#pragma once

#include "Biz/Framework/ResourceHost.h"
#include "Biz/Http/HttpContext.h"
#include "Biz/Http/IHttpResponseParser.h"
#include "Biz/Http/URLResponseWrapper.h"
#include "Biz/interfaces/IEndpointDirectory.h"
#include "platform/http/HttpTypes.h"

#include <any>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace ko {

class IExecutionControl;
class SerialQueue;

class URLRequestOperation : public ResourceHost, public std::enable_shared_from_this<URLRequestOperation> {
    struct PassKey {};

public:
    static constexpr const char* kOfflineNotificationName = "kTrigerOfflineDelayNotification";
    static constexpr const char* kCancelExceptionName = "CancelException";
    static constexpr const char* kCancelErrorDomain = "request is Canceled";
    static constexpr const char* kOfflineErrorDomain = "client offline";
    static constexpr int kOfflineErrorCode = 400;
    // Longest request body written to the log.
    static constexpr std::size_t kMaxLoggedBodyBytes = 399;
    // Least time between two progress publications, in seconds.
    static constexpr double kProgressInterval = 0.5;

    // An operation for `request`; with no parser, a new memory parser.
    static std::shared_ptr<URLRequestOperation> create(HttpContext context,
                                                       std::optional<http::URLRequest> request,
                                                       std::shared_ptr<IHttpResponseParser> parser = nullptr);
    URLRequestOperation(PassKey, HttpContext context, std::optional<http::URLRequest> request,
                        std::shared_ptr<IHttpResponseParser> parser);
    ~URLRequestOperation() override;

    // Runs the exchange (see above). Throws the "CancelException" when
    // `control` is already cancelled; answers null without a request.
    std::shared_ptr<URLResponseWrapper> sendRequest(const std::shared_ptr<IExecutionControl>& control);

    const std::optional<http::URLRequest>& rawRequest() const { return m_rawRequest; }
    // The request last sent (endpoint URL and added headers); none before the first attempt.
    std::optional<http::URLRequest> finalRequest() const;
    const std::shared_ptr<IHttpResponseParser>& responseParser() const { return m_parser; }
    // The last progress offered for publication.
    double lastProgress() const;

    // Listener targets.
    void onCancelEventHandler(const void* sender, const std::any& data);
    void onStatusChangeEventHandler(const void* sender, const std::any& data);

    // The gateway headers for `control`'s cloud-file request, appended in order.
    void modifyURlRequestHeader(http::URLRequest& request, const KoBMIpEndPoint* endpoint,
                                const std::shared_ptr<IExecutionControl>& control) const;

    // Throttled publication: with more than kProgressInterval since the last
    // one, publishes at once; otherwise publishes `percent` kProgressInterval
    // later on the main queue, unless another value was offered meanwhile.
    void publishProgress(double percent, const nlohmann::ordered_json& data,
                         const std::shared_ptr<IExecutionControl>& control);

    struct Attempt;

private:
    void setupOperation();
    void markFinished();
    void cancelConnection();
    bool isFinished() const;
    void bindListeners(const std::shared_ptr<IExecutionControl>& control);
    bool isGatewayRequest(const std::shared_ptr<IExecutionControl>& control) const;
    // Transfer events.
    std::shared_ptr<http::OutputStream> didReceiveResponse(const std::shared_ptr<Attempt>& attempt,
                                                           const http::URLResponse& response);
    void didProgress(const std::shared_ptr<Attempt>& attempt, const http::TransferProgress& progress);
    void didComplete(const std::shared_ptr<Attempt>& attempt, const Error& error);

    const HttpContext m_context;
    const std::optional<http::URLRequest> m_rawRequest;
    const std::shared_ptr<IHttpResponseParser> m_parser;
    std::shared_ptr<SerialQueue> m_queue;

    mutable std::mutex m_lock;  // guards everything below
    std::condition_variable m_condition;
    std::shared_ptr<Attempt> m_attempt;
    std::optional<http::URLRequest> m_finalRequest;
    std::shared_ptr<IExecutionControl> m_mainControl;
    std::shared_ptr<IExecutionControl> m_uploadSubControl;
    std::shared_ptr<IExecutionControl> m_responseSubControl;
    Clock::TimePoint m_lastProgressPublishTime{};
    double m_lastProgress = -1;
    Clock::TimerId m_deferredProgressTimer = 0;  // the pending late publication, 0 when none
};

}  // namespace ko
