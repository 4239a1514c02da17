// The asynchronous client: a FIFO of waiting requests and a count of running
// ones; each completion frees a slot and starts the next waiting request.
#include "Biz/Http/HttpSessionManager.h"

#include "platform/WorkerPool.h"
#include "platform/http/HttpEngine.h"
#include "platform/http/OutputStreams.h"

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
    Task task;
    task.request.url = url;
    task.request.httpMethod = method;
    task.request.headers = headers;
    task.request.timeoutInterval = m_timeoutInterval;
    if (!parameters.is_null()) {
        task.request.headers.set("Content-Type", "application/json");
        task.request.body = parameters.dump();
    }
    task.completion = std::move(completion);
    {
        std::lock_guard lock(m_lock);
        m_waiting.push_back(std::move(task));
    }
    startWaiting();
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
        if (m_context.engine)
            m_context.engine->start(task.request, settings, body, m_events, std::move(handlers));
        else
            m_events->async([onComplete = std::move(handlers.onComplete)] {
                onComplete(Error(HttpContext::kErrorDomain, HttpContext::kNoEngine,
                                 "no HTTP engine in the context"));
            });
    }
}

}  // namespace ko
