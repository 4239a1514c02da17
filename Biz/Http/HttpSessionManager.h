// ko::HttpSessionManager: the asynchronous HTTP client of the common runner
// and of endpoint discovery, on the same engine as the synchronous layer.
//
// A session configuration (its proxy) and a time-out are fixed at creation
// (HttpHelper::createHttpManagerWithTimeout). dataTask() queues a request
// whose parameters go out as a JSON body; at most kMaxConcurrentOperationCount
// run at once, the rest wait in order. Each completion runs once on the
// process's worker pool (the global queue), with the response head (none when
// no answer came), the body bytes and the error (a transport error; a status
// is not an error here).
//
// dataTask() with a whole request sends it as it is and answers the task's
// handle, which can cancel it (waiting or running: it completes with the
// cancel error -999). cleanSession() ends the manager's use: tasks still
// waiting complete with the cancel error, later ones at once likewise.
//
// Thread affinity: every member is safe from any thread. A manager keeps
// itself alive while requests are queued or running.
#pragma once

#include "Biz/Http/HttpContext.h"
#include "platform/SerialQueue.h"
#include "platform/http/HttpTypes.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ko {

namespace http {
class HttpTransfer;
}

// One request of an HttpSessionManager: the request as sent and its cancel switch.
class HttpDataTask {
public:
    explicit HttpDataTask(http::URLRequest request) : m_request(std::move(request)) {}
    const http::URLRequest& request() const { return m_request; }
    void cancel();
    bool isCancelled() const;

private:
    friend class HttpSessionManager;
    // Keeps the running transfer; false when the task was cancelled first.
    bool attach(std::shared_ptr<http::HttpTransfer> transfer);

    const http::URLRequest m_request;
    mutable std::mutex m_lock;
    bool m_cancelled = false;                        // guarded by m_lock
    std::shared_ptr<http::HttpTransfer> m_transfer;  // guarded by m_lock
};

class HttpSessionManager : public std::enable_shared_from_this<HttpSessionManager> {
    struct PassKey {};

public:
    static constexpr double kDefaultTimeout = 60.0;
    static constexpr std::size_t kMaxConcurrentOperationCount = 3;

    using Completion = std::function<void(const std::optional<http::URLResponse>& response,
                                          const std::string& body, const Error& error)>;

    static std::shared_ptr<HttpSessionManager> create(HttpContext context,
                                                      URLSessionConfiguration configuration,
                                                      double timeoutInterval);
    HttpSessionManager(PassKey, HttpContext context, URLSessionConfiguration configuration,
                       double timeoutInterval);

    const URLSessionConfiguration& configuration() const { return m_configuration; }
    double timeoutInterval() const { return m_timeoutInterval; }

    // Queues `method` to `url` with `parameters` as a compact JSON body
    // ("Content-Type: application/json"; null: no body) and `headers`.
    void dataTask(const std::string& method, const std::string& url, const nlohmann::ordered_json& parameters,
                  const http::HeaderFields& headers, Completion completion);

    // Queues the request as it is (the manager's time-out replaces its own).
    std::shared_ptr<HttpDataTask> dataTask(http::URLRequest request, Completion completion);
    // Cancels what still waits and refuses later tasks (see above).
    void cleanSession();

    // Requests running now (for tests and diagnostics).
    std::size_t runningCount() const;

private:
    struct Task {
        std::shared_ptr<HttpDataTask> handle;
        Completion completion;
    };
    void startWaiting();

    const HttpContext m_context;
    const URLSessionConfiguration m_configuration;
    const double m_timeoutInterval;
    const std::shared_ptr<SerialQueue> m_events;

    mutable std::mutex m_lock;
    std::deque<Task> m_waiting;  // guarded by m_lock
    std::size_t m_running = 0;   // guarded by m_lock
    bool m_cleaned = false;      // guarded by m_lock
};

}  // namespace ko
