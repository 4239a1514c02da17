// The asynchronous client: a FIFO of waiting requests and a count of running
// ones; each completion frees a slot and starts the next waiting request.
#include "Biz/Http/HttpSessionManager.h"

#include "platform/WorkerPool.h"
#include "platform/http/HttpEngine.h"
#include "platform/http/OutputStreams.h"
#include "platform/http/TransportError.h"

namespace ko {

std::shared_ptr<HttpSessionManager> HttpSessionManager::create(HttpContext context,
                                                               URLSessionConfiguration configuration,
                                                               double timeoutInterval) {
    return std::make_shared<HttpSessionManager>(PassKey{}, std::move(context), std::move(configuration),
                                                timeoutInterval);
}

HttpSessionManager::HttpSessionManager(PassKey, HttpContext context, URLSessionConfiguration configuration,
                                       double timeoutInterval)
    : m_context(std::move(context)),
      m_configuration(std::move(configuration)),
      m_timeoutInterval(timeoutInterval),
      m_events(SerialQueue::create("HttpSessionManager")) {}

void HttpSessionManager::dataTask(const std::string& method, const std::string& url,
                                  const nlohmann::ordered_json& parameters, const http::HeaderFields& headers,
                                  Completion completion) {
    http::URLRequest request;
    request.url = url;
    request.httpMethod = method;
    request.headers = headers;
    if (!parameters.is_null()) {
        request.headers.set("Content-Type", "application/json");
        request.body = parameters.dump();
    }
    dataTask(std::move(request), std::move(completion));
}

std::shared_ptr<HttpDataTask> HttpSessionManager::dataTask(http::URLRequest request, Completion completion) {
    request.timeoutInterval = m_timeoutInterval;
    auto handle = std::make_shared<HttpDataTask>(std::move(request));
    bool refused = false;
    {
        std::lock_guard lock(m_lock);
        if (m_cleaned)
            refused = true;
        else
            m_waiting.push_back({handle, std::move(completion)});
    }
    if (refused) {
        handle->cancel();
        if (completion)
            WorkerPool::shared().post([completion = std::move(completion)] {
                completion(std::nullopt, {},
                           Error(http::kHttpTransportErrorDomain, http::kTransportCancelled,
                                 "the session was cleaned"));
            });
        return handle;
    }
    startWaiting();
    return handle;
}

void HttpSessionManager::cleanSession() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_lock);
        m_cleaned = true;
        dropped.swap(m_waiting);
    }
    for (auto& task : dropped) {
        task.handle->cancel();
        if (task.completion)
            WorkerPool::shared().post([completion = std::move(task.completion)] {
                completion(std::nullopt, {},
                           Error(http::kHttpTransportErrorDomain, http::kTransportCancelled,
                                 "the session was cleaned"));
            });
    }
}

void HttpDataTask::cancel() {
    std::shared_ptr<http::HttpTransfer> transfer;
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        transfer = m_transfer;
    }
    if (transfer) transfer->cancel();
}

bool HttpDataTask::isCancelled() const {
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

bool HttpDataTask::attach(std::shared_ptr<http::HttpTransfer> transfer) {
    std::lock_guard lock(m_lock);
    m_transfer = std::move(transfer);
    return !m_cancelled;
}

std::size_t HttpSessionManager::runningCount() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

void HttpSessionManager::startWaiting() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_lock);
            if (m_running >= kMaxConcurrentOperationCount || m_waiting.empty()) return;
            task = std::move(m_waiting.front());
            m_waiting.pop_front();
            ++m_running;
        }
        http::TransferSettings settings;
        settings.proxy = m_configuration.proxy();
        settings.caFile = m_context.caFile;
        auto body = std::make_shared<http::MemoryOutputStream>();
        body->open();
        auto head = std::make_shared<std::optional<http::URLResponse>>();
        http::TransferHandlers handlers;
        handlers.onResponse =
            [head, body](const http::URLResponse& response) -> std::shared_ptr<http::OutputStream> {
            *head = response;
            return body;
        };
        handlers.onComplete = [self = shared_from_this(), head, body,
                               completion = std::move(task.completion)](const Error& error) {
            {
                std::lock_guard lock(self->m_lock);
                --self->m_running;
            }
            if (completion)
                WorkerPool::shared().post(
                    [completion, head, body, error] { completion(*head, body->data(), error); });
            self->startWaiting();
        };
        if (m_context.engine) {
            auto transfer = m_context.engine->start(task.handle->request(), settings, body, m_events,
                                                    std::move(handlers));
            if (!task.handle->attach(transfer)) transfer->cancel();
        } else
            m_events->async([onComplete = std::move(handlers.onComplete)] {
                onComplete(Error(HttpContext::kErrorDomain, HttpContext::kNoEngine,
                                 "no HTTP engine in the context"));
            });
    }
}

}  // namespace ko
