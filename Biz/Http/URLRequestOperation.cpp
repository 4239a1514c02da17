// The request operation. Each attempt has its own record (Attempt) so that a
// late event of an earlier attempt, still queued when a retry starts, changes
// nothing of the new one. The calling thread waits on the operation's
// condition for the attempt's finished flag; the flag is set under the lock.
#include "Biz/Http/URLRequestOperation.h"

#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ExceptionHelper.h"
#include "Biz/Framework/IExecutionControl.h"
#include "Biz/Framework/Selector_IEventListener.h"
#include "Biz/Http/HttpHelper.h"
#include "Biz/Http/HttpResponseFileParser.h"
#include "Biz/Http/HttpResponseMemoryParser.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/ICloudFileTransfer.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/ILoginStatusSource.h"
#include "Biz/interfaces/IResourceProxyTransferManager.h"
#include "platform/Deployment.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretMask.h"
#include "platform/SerialQueue.h"
#include "platform/http/TransportError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace ko {

HttpContext HttpContext::fromDeployment() {
    HttpContext context;
    const Deployment& deployment = Deployment::instance();
    context.objectStoreHost = deployment.string("http.object_store_host").value_or("");
    context.fileShareHost = deployment.string("http.file_share_host").value_or("");
    return context;
}

Clock& HttpContext::clockOrDefault() const {
    return clock ? *clock : *Clock::defaultClock();
}

namespace {

double urlRequestOperationSeconds(Clock::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

std::string urlRequestOperationHeaders(const http::HeaderFields& headers) {
    std::string text = "{";
    for (const auto& [name, value] : headers.fields()) {
        if (text.size() > 1) text += ", ";
        text += name + ": " + (SecretMask::isSecretName(name) ? std::string(SecretMask::kMasked) : value);
    }
    return text + "}";
}

bool urlRequestOperationIsOnlineStatus(long long status) {
    return status >= 1 && status <= 4;
}

}  // namespace

struct URLRequestOperation::Attempt {
    KoBMIpEndPoint endpoint;
    std::shared_ptr<http::HttpTransfer> transfer;
    bool isFinished = false;  // guarded by the operation's lock
    std::optional<http::URLResponse> response;
    Error error;
    std::atomic<bool> finishedFlag{false};  // the same, readable without the lock
    std::atomic<bool> headReceived{false};
    // Transfer-queue state.
    std::uint64_t totalBytesRead = 0;
    std::int64_t lastBytesSent = 0;
    Clock::TimePoint uploadStartTime{};
    Clock::TimePoint downloadStartTime{};
};

namespace {

// The parser's stream as the engine sees it: drops what arrives once the
// attempt has finished, and writes each piece whole or fails.
class URLRequestOperationGateStream final : public http::OutputStream {
public:
    URLRequestOperationGateStream(std::shared_ptr<http::OutputStream> inner, std::function<bool()> finished)
        : m_inner(std::move(inner)), m_finished(std::move(finished)) {}

    void open() override { m_inner->open(); }
    void close() override { m_inner->close(); }
    Status status() const override { return m_inner->status(); }
    bool hasSpaceAvailable() const override { return m_inner->hasSpaceAvailable(); }
    Error error() const override { return m_inner->error(); }
    std::int64_t write(const char* data, std::size_t size) override {
        if (m_finished()) {
            KO_LOG(LogHelper::kInfo, "文件下载已结束，取消数据保存--->");
            return static_cast<std::int64_t>(size);
        }
        std::size_t written = 0;
        while (written < size) {
            const std::int64_t n = m_inner->write(data + written, size - written);
            if (n < 0) return -1;
            written += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(size);
    }

private:
    std::shared_ptr<http::OutputStream> m_inner;
    std::function<bool()> m_finished;
};

}  // namespace

std::shared_ptr<URLRequestOperation> URLRequestOperation::create(
    HttpContext context, std::optional<http::URLRequest> request,
    std::shared_ptr<IHttpResponseParser> parser) {
    if (!parser) parser = std::make_shared<HttpResponseMemoryParser>();
    return std::make_shared<URLRequestOperation>(PassKey{}, std::move(context), std::move(request),
                                                 std::move(parser));
}

URLRequestOperation::URLRequestOperation(PassKey, HttpContext context,
                                         std::optional<http::URLRequest> request,
                                         std::shared_ptr<IHttpResponseParser> parser)
    : m_context(std::move(context)),
      m_rawRequest(std::move(request)),
      m_parser(std::move(parser)),
      m_queue(SerialQueue::create("URLRequestOperation")) {}

URLRequestOperation::~URLRequestOperation() {
    disposeResources();
}

std::optional<http::URLRequest> URLRequestOperation::finalRequest() const {
    std::lock_guard lock(m_lock);
    return m_finalRequest;
}

double URLRequestOperation::lastProgress() const {
    std::lock_guard lock(m_lock);
    return m_lastProgress;
}

bool URLRequestOperation::isFinished() const {
    std::lock_guard lock(m_lock);
    return !m_attempt || m_attempt->isFinished;
}

void URLRequestOperation::bindListeners(const std::shared_ptr<IExecutionControl>& control) {
    const std::weak_ptr<URLRequestOperation> self = weak_from_this();
    if (control) {
        if (const auto onCancel = control->onCancel())
            onCancel->bindEventListener(
                Selector_IEventListener::create(&URLRequestOperation::onCancelEventHandler, self), this);
    }
    if (m_context.login) {
        if (const auto onStatus = m_context.login->onStatusChange())
            onStatus->bindEventListener(
                Selector_IEventListener::create(&URLRequestOperation::onStatusChangeEventHandler, self),
                this);
    }
}

std::shared_ptr<URLResponseWrapper> URLRequestOperation::sendRequest(
    const std::shared_ptr<IExecutionControl>& control) {
    if (control && control->isCancelled()) {
        nlohmann::ordered_json userInfo = {
            {"requestURL", m_rawRequest ? m_rawRequest->url : "No request url"}};
        throw ExceptionHelper::exceptionWithError(Error(kCancelErrorDomain, -1, "request is Canceled"),
                                                  kCancelExceptionName, {}, userInfo);
    }
    {
        std::lock_guard lock(m_lock);
        m_mainControl = control;
    }
    bindListeners(control);
    if (!m_rawRequest) return nullptr;

    setupOperation();
    std::shared_ptr<Attempt> attempt;
    {
        std::lock_guard lock(m_lock);
        attempt = m_attempt;
    }
    attempt->endpoint = m_context.endpoints ? m_context.endpoints->targetEndPointForDomain(m_rawRequest->url)
                                            : KoBMIpEndPoint{m_rawRequest->url, {}, {}, {}, false};
    if (attempt->endpoint.targetURL.empty()) attempt->endpoint.targetURL = m_rawRequest->url;
    const URLSessionConfiguration config = HttpHelper::sessionConfigWithIpEndPoint(&attempt->endpoint);

    http::URLRequest request = *m_rawRequest;
    request.url = attempt->endpoint.targetURL;
    request.timeoutInterval = m_context.requestTimeout;
    modifyURlRequestHeader(request, &attempt->endpoint, control);
    {
        std::lock_guard lock(m_lock);
        m_finalRequest = request;
    }

    KO_LOG(LogHelper::kInfo, SecretMask::redact("dohttp: " + request.httpMethod + " " + request.url));
    const std::string bodyText =
        request.body && request.body->size() <= kMaxLoggedBodyBytes ? *request.body : std::string();
    KO_LOG(
        LogHelper::kInfo,
        SecretMask::redact("开始文件HTTP请求: url=" + request.url + ", proxy=" + attempt->endpoint.proxy +
                           ", head=" + urlRequestOperationHeaders(request.headers) + ", body=" + bodyText));

    http::TransferSettings settings;
    settings.proxy = config.proxy();
    settings.caFile = m_context.caFile;
    // The certificate must name the service even when the endpoint's URL holds an address.
    settings.serviceHost = HttpHelper::hostOfURL(m_rawRequest->url);

    const std::weak_ptr<URLRequestOperation> weakSelf = weak_from_this();
    http::TransferHandlers handlers;
    handlers.onResponse =
        [weakSelf, attempt](const http::URLResponse& response) -> std::shared_ptr<http::OutputStream> {
        const auto self = weakSelf.lock();
        return self ? self->didReceiveResponse(attempt, response) : nullptr;
    };
    handlers.onProgress = [weakSelf, attempt](const http::TransferProgress& progress) {
        if (const auto self = weakSelf.lock()) self->didProgress(attempt, progress);
    };
    handlers.onComplete = [weakSelf, attempt](const Error& error) {
        if (const auto self = weakSelf.lock()) self->didComplete(attempt, error);
    };
    if (control && control->isCancelled()) {
        // Cancelled after the check above but before this attempt could hear it.
        markFinished();
    } else if (m_context.engine) {
        auto transfer = m_context.engine->start(request, settings, nullptr, m_queue, std::move(handlers));
        {
            std::unique_lock lock(m_lock);
            attempt->transfer = transfer;
            m_condition.wait(lock, [&] { return attempt->isFinished; });
        }
        // The attempt is over: nothing more reaches the parser's stream.
        transfer->cancel();
    } else {
        didComplete(attempt, Error(HttpContext::kErrorDomain, HttpContext::kNoEngine,
                                   "no HTTP engine in the context"));
    }

    std::optional<http::URLResponse> response;
    Error error;
    {
        std::lock_guard lock(m_lock);
        response = attempt->response;
        error = attempt->error;
    }
    KO_LOG(LogHelper::kInfo,
           SecretMask::redact("结束文件HTTP请求: url=" + request.url + ", proxy=" + attempt->endpoint.proxy +
                              ", response=" + (response ? std::to_string(response->statusCode) : "none")));

    // Only the far side's failures count against an endpoint: a transport
    // error without a 4xx answer, or a 5xx answer.
    const bool transportFailure = error.isError() && error.domain == http::kHttpTransportErrorDomain &&
                                  error.code != http::kTransportCancelled &&
                                  error.code != http::kTransportCannotWriteBody;
    const bool has4xx =
        response && response->isHttp && response->statusCode >= 400 && response->statusCode < 500;
    const bool serverFailure = response && response->isHttp && response->statusCode >= 500;
    if (m_context.endpoints && ((transportFailure && !has4xx) || serverFailure))
        m_context.endpoints->addCommonHttpFailedHost(attempt->endpoint.serviceDomain,
                                                     attempt->endpoint.identify);

    const std::optional<http::URLResponse> httpResponse =
        response && response->isHttp ? response : std::optional<http::URLResponse>();
    if (error.isError() && attempt->endpoint.needRetry &&
        !std::dynamic_pointer_cast<HttpResponseFileParser>(m_parser) &&
        HttpHelper::bNeedRetryWithoutProxyServer(error, httpResponse)) {
        KO_LOG(LogHelper::kDebug, SecretMask::redact("文件HTTP请求需要重试: url=" + request.url +
                                                     " proxy=" + attempt->endpoint.proxy));
        return sendRequest(control);
    }

    auto wrapper = std::make_shared<URLResponseWrapper>(response, error);
    if (error.isError()) {
        NotificationCenter::defaultCenter().post(kOfflineNotificationName);
        if (const auto stream = m_parser->outputStream()) stream->close();
    } else {
        wrapper->setResultData(m_parser->parseHttpResponse(response, Error{}));
    }
    return wrapper;
}

void URLRequestOperation::setupOperation() {
    auto attempt = std::make_shared<Attempt>();
    const auto now = m_context.clockOrDefault().now();
    attempt->uploadStartTime = now;
    attempt->downloadStartTime = now;
    std::shared_ptr<IExecutionControl> control;
    {
        std::lock_guard lock(m_lock);
        m_lastProgressPublishTime = now;
        m_attempt = attempt;
        control = m_mainControl;
    }
    std::shared_ptr<IExecutionControl> upload, head;
    if (control) {
        const std::string& method = m_rawRequest->httpMethod;
        upload = control->getSplitControl(method == "POST" || method == "PUT" ? 100 : 0);
        head = control->getSplitControl(0);
    }
    std::lock_guard lock(m_lock);
    m_uploadSubControl = upload;
    m_responseSubControl = head;
}

bool URLRequestOperation::isGatewayRequest(const std::shared_ptr<IExecutionControl>& control) const {
    if (!control || !m_context.cloudFiles) return false;
    const auto request = m_context.cloudFiles->cloudFileRequestFor(control->bindObject());
    if (!request || !request->uszArudaProxy()) return false;
    const int stage = request->proxyStage();
    return stage >= 5 && stage <= 8;
}

void URLRequestOperation::modifyURlRequestHeader(http::URLRequest& request, const KoBMIpEndPoint* endpoint,
                                                 const std::shared_ptr<IExecutionControl>& control) const {
    if (!isGatewayRequest(control)) return;
    if (m_context.serverManager && m_context.serverManager->getInnerNetworkStatus() == 1)
        request.headers.append("X-ZANTO-INNER", "true");
    if (m_context.proxyTransferManager) {
        const std::string sign = m_context.proxyTransferManager->proxySign();
        if (!sign.empty()) request.headers.append("X-PROXY-SIGN", sign);
    }
    if (endpoint && !endpoint->proxy.empty()) request.headers.append("X-DIST-PROXY", endpoint->proxy);
}

std::shared_ptr<http::OutputStream> URLRequestOperation::didReceiveResponse(
    const std::shared_ptr<Attempt>& attempt, const http::URLResponse& response) {
    if (attempt->finishedFlag.load()) return nullptr;
    if (response.isHttp) {
        if (auto fileParser = std::dynamic_pointer_cast<HttpResponseFileParser>(m_parser)) {
            const std::string mark = response.headers.value("X-Watermark").value_or("");
            if (mark == "1" || mark == "true" || mark == "TRUE" || mark == "True" || mark == "yes" ||
                mark == "YES")
                fileParser->updateOutputStreamWithAppend(false);
        }
    }
    std::shared_ptr<IExecutionControl> upload, head;
    {
        std::lock_guard lock(m_lock);
        attempt->response = response;
        upload = m_uploadSubControl;
        head = m_responseSubControl;
    }
    attempt->headReceived.store(true);
    auto stream = m_parser->outputStream();
    stream->open();
    if (upload) upload->publishProgress(100, nullptr);
    if (head) head->publishProgress(100, nullptr);
    attempt->downloadStartTime = m_context.clockOrDefault().now();
    return std::make_shared<URLRequestOperationGateStream>(
        stream, [attempt] { return attempt->finishedFlag.load(); });
}

void URLRequestOperation::didProgress(const std::shared_ptr<Attempt>& attempt,
                                      const http::TransferProgress& progress) {
    if (attempt->finishedFlag.load()) return;
    std::shared_ptr<IExecutionControl> upload, main;
    http::URLResponse response;
    {
        std::lock_guard lock(m_lock);
        upload = m_uploadSubControl;
        main = m_mainControl;
        if (attempt->response) response = *attempt->response;
    }
    const auto now = m_context.clockOrDefault().now();
    if (!attempt->headReceived.load() && progress.bytesSent > attempt->lastBytesSent) {
        attempt->lastBytesSent = progress.bytesSent;
        const double percent = progress.bytesExpectedToSend > 0
                                   ? progress.bytesSent * 100.0 / progress.bytesExpectedToSend
                                   : 100.0;
        const double seconds = urlRequestOperationSeconds(now - attempt->uploadStartTime);
        const double speed = seconds > 0 ? progress.bytesSent / seconds : 0;
        publishProgress(percent, {{"uploadSpeed", speed}}, upload);
    }
    if (progress.bytesReceived > 0 &&
        static_cast<std::uint64_t>(progress.bytesReceived) > attempt->totalBytesRead) {
        attempt->totalBytesRead = static_cast<std::uint64_t>(progress.bytesReceived);
        const double percent = response.expectedContentLength >= 1
                                   ? attempt->totalBytesRead * 100.0 / response.expectedContentLength
                                   : 0.0;
        const double seconds = urlRequestOperationSeconds(now - attempt->downloadStartTime);
        const double speed = seconds > 0 ? attempt->totalBytesRead / seconds : 0;
        publishProgress(percent, {{"downloadSpeed", speed}}, main);
    }
}

void URLRequestOperation::didComplete(const std::shared_ptr<Attempt>& attempt, const Error& error) {
    std::shared_ptr<IExecutionControl> main;
    {
        std::lock_guard lock(m_lock);
        if (attempt->isFinished) return;
        main = m_mainControl;
    }
    // The last progress goes out before the caller wakes, so it has it on return.
    if (error.isError())
        KO_LOG(LogHelper::kInfo, SecretMask::redact("dohttp:连接中断 error:" + error.describe()));
    else if (main)
        main->publishProgress(100, nullptr);
    {
        std::lock_guard lock(m_lock);
        if (attempt->isFinished) return;
        if (error.isError()) attempt->error = error;
        attempt->isFinished = true;
        attempt->finishedFlag.store(true);
    }
    m_condition.notify_all();
}

void URLRequestOperation::markFinished() {
    {
        std::lock_guard lock(m_lock);
        if (!m_attempt) return;
        m_attempt->isFinished = true;
        m_attempt->finishedFlag.store(true);
    }
    m_condition.notify_all();
}

void URLRequestOperation::cancelConnection() {
    std::shared_ptr<http::HttpTransfer> transfer;
    {
        std::lock_guard lock(m_lock);
        if (m_attempt) transfer = m_attempt->transfer;
    }
    if (transfer) transfer->cancel();
}

void URLRequestOperation::onCancelEventHandler(const void*, const std::any&) {
    cancelConnection();
    markFinished();
}

void URLRequestOperation::onStatusChangeEventHandler(const void*, const std::any& data) {
    if (isFinished()) return;
    long long status = 0;
    if (const auto* json = std::any_cast<nlohmann::ordered_json>(&data)) {
        const auto it = json->find("newStatus");
        if (it != json->end() && it->is_number_integer()) status = it->get<long long>();
    }
    if (urlRequestOperationIsOnlineStatus(status)) return;
    // The error and the finished flag go together, so the cancel error that
    // stopping the transfer reports cannot take the error's place.
    {
        std::lock_guard lock(m_lock);
        if (!m_attempt || m_attempt->isFinished) return;
        m_attempt->error = Error(kOfflineErrorDomain, kOfflineErrorCode, "client offline");
        m_attempt->isFinished = true;
        m_attempt->finishedFlag.store(true);
    }
    m_condition.notify_all();
    cancelConnection();
}

void URLRequestOperation::publishProgress(double percent, const nlohmann::ordered_json& data,
                                          const std::shared_ptr<IExecutionControl>& control) {
    Clock& clock = m_context.clockOrDefault();
    const auto now = clock.now();
    bool publishNow = false;
    {
        std::lock_guard lock(m_lock);
        m_lastProgress = percent;
        if (!control) return;
        if (urlRequestOperationSeconds(now - m_lastProgressPublishTime) > kProgressInterval) {
            m_lastProgressPublishTime = now;
            publishNow = true;
        }
    }
    if (publishNow) {
        control->publishProgress(percent, data);
        return;
    }
    // One deferred publication at a time: a newer value replaces the pending
    // one, so a burst costs one timer, and its last value is published once
    // the burst has been quiet for the interval.
    const std::weak_ptr<URLRequestOperation> weakSelf = weak_from_this();
    const auto interval =
        std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(kProgressInterval));
    Clock::TimerId replaced = 0;
    {
        std::lock_guard lock(m_lock);
        replaced = std::exchange(m_deferredProgressTimer, 0);
    }
    if (replaced != 0) clock.cancel(replaced);
    const Clock::TimerId timer = clock.scheduleAfter(interval, [weakSelf, percent, data, control] {
        MainQueue::post([weakSelf, percent, data, control] {
            const auto self = weakSelf.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->m_lock);
                if (self->m_lastProgress != percent) return;
                self->m_lastProgressPublishTime = self->m_context.clockOrDefault().now();
            }
            control->publishProgress(percent, data);
        });
    });
    std::lock_guard lock(m_lock);
    m_deferredProgressTimer = timer;
}

}  // namespace ko
