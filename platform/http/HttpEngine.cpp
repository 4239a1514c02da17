// The engine thread: one curl multi handle, a locked command list, and the
// per-transfer state the curl callbacks work on.
//
// Ownership: the loop owns every running transfer's State (by shared_ptr, in
// m_active) and its easy handle; the caller's HttpTransfer shares the State
// only to flag a cancel. Fields marked "engine thread" are touched by the
// loop and by curl's callbacks, which run inside curl_multi_perform or
// curl_easy_pause on that same thread.
//
// Body gate, per transfer:
//
//   AwaitingHead --head, no onResponse--> Open
//   AwaitingHead --head, onResponse-----> AwaitingDecision --Resume--> Open
//
// Body bytes that arrive before Open pause the transfer (curl keeps them and
// hands them over again on unpause). A stream without space pauses it too, and
// the loop retries every 10 ms.
#include "platform/http/HttpEngine.h"

#include "platform/PlatformLog.h"
#include "platform/http/TransportError.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ko::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 16;
constexpr int kIdlePollMs = 100;
constexpr int kPausedPollMs = 10;
constexpr long kReceiveBufferBytes = 256 * 1024;

bool httpEngineSameHost(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string httpEngineTrim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

void httpEngineGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpTransfer::State {
    enum class Gate { AwaitingHead, AwaitingDecision, Open };

    URLRequest request;
    TransferSettings settings;
    std::shared_ptr<SerialQueue> events;
    TransferHandlers handlers;  // moved to the events queue piecemeal; read there only

    // Guards `cancelled` against the write step, so no byte reaches the stream
    // once cancel() has returned.
    std::mutex sinkMutex;
    bool cancelled = false;
    std::atomic<bool> cancelFlag{false};

    std::atomic<std::int64_t> sent{0};
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> expectedToReceive{-1};
    std::atomic<bool> progressQueued{false};

    // Engine thread.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::shared_ptr<OutputStream> body;
    Gate gate = Gate::AwaitingHead;
    std::size_t uploadOffset = 0;
    std::size_t consumedOfPausedChunk = 0;  // bytes of a redelivered chunk the stream already took
    bool pausedBySink = false;
    bool pausedAtGate = false;
    SteadyClock::time_point lastActivity;
    int headStatus = 0;
    HeaderFields headFields;
    std::optional<Error> streamFailure;
    char errorText[CURL_ERROR_SIZE] = {};
    bool https = false;
    bool wantsHead = false;      // handlers.onResponse was given (read without touching handlers)
    bool wantsProgress = false;  // handlers.onProgress was given
    std::weak_ptr<HttpEngine> engine;
    HttpEngine::Loop* loop = nullptr;
};

struct HttpEngine::Loop {
    struct Command {
        enum Kind { Start, Cancel, Resume } kind;
        std::shared_ptr<HttpTransfer::State> state;
        std::shared_ptr<OutputStream> body;  // Resume: the stream onResponse chose, if any
    };

    std::weak_ptr<HttpEngine> owner;
    CURLM* multi = nullptr;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Command> commands;  // guarded by mutex
    bool stopping = false;          // guarded by mutex
    std::atomic<std::size_t> activeCount{0};
    std::unordered_map<CURL*, std::shared_ptr<HttpTransfer::State>> active;  // engine thread

    void post(Command command) {
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                if (command.kind == Command::Start) {
                    --activeCount;
                    complete(command.state, cancelError());
                }
                return;
            }
            commands.push_back(std::move(command));
        }
        curl_multi_wakeup(multi);
    }

    static Error cancelError() { return transportError(kTransportCancelled, "cancelled"); }

    void run();
    void begin(const std::shared_ptr<HttpTransfer::State>& state);
    void resume(const std::shared_ptr<HttpTransfer::State>& state, std::shared_ptr<OutputStream> body);
    void finish(CURL* easy, const Error& error);
    void checkIdle();
    bool unpauseSinks();
    Error failureOf(HttpTransfer::State& state, CURLcode code);

    static void complete(const std::shared_ptr<HttpTransfer::State>& state, Error error);
    static void queueProgress(const std::shared_ptr<HttpTransfer::State>& state);

    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static size_t onRead(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);
    static CURLcode onSslContext(CURL* easy, void* sslContext, void* user);

    static void deliverHead(const std::shared_ptr<HttpTransfer::State>& state);
    static std::shared_ptr<HttpTransfer::State> stateOf(void* user);
};

// ---- HttpTransfer ----------------------------------------------------------

HttpTransfer::HttpTransfer(std::shared_ptr<State> state, std::weak_ptr<HttpEngine> engine)
    : m_state(std::move(state)), m_engine(std::move(engine)) {}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::cancel() {
    {
        std::lock_guard lock(m_state->sinkMutex);
        if (m_state->cancelled) return;
        m_state->cancelled = true;
        m_state->cancelFlag = true;
    }
    if (auto engine = m_engine.lock()) engine->cancelTransfer(m_state);
}

bool HttpTransfer::isCancelled() const {
    return m_state->cancelFlag.load();
}

// ---- HttpEngine ------------------------------------------------------------

std::shared_ptr<HttpEngine> HttpEngine::create() {
    auto engine = std::make_shared<HttpEngine>(PassKey{});
    engine->m_loop->owner = engine;
    return engine;
}

HttpEngine::HttpEngine(PassKey) : m_loop(std::make_unique<Loop>()) {
    httpEngineGlobalInit();
    m_loop->multi = curl_multi_init();
    m_loop->thread = std::thread([loop = m_loop.get()] { loop->run(); });
}

HttpEngine::~HttpEngine() {
    {
        std::lock_guard lock(m_loop->mutex);
        m_loop->stopping = true;
    }
    curl_multi_wakeup(m_loop->multi);
    m_loop->thread.join();
    curl_multi_cleanup(m_loop->multi);
}

std::size_t HttpEngine::activeTransfers() const {
    return m_loop->activeCount.load();
}

std::shared_ptr<HttpTransfer> HttpEngine::start(const URLRequest& request, const TransferSettings& settings,
                                                std::shared_ptr<OutputStream> body,
                                                std::shared_ptr<SerialQueue> events,
                                                TransferHandlers handlers) {
    auto state = std::make_shared<HttpTransfer::State>();
    state->request = request;
    state->settings = settings;
    state->events = std::move(events);
    state->handlers = std::move(handlers);
    state->body = std::move(body);
    state->wantsHead = state->events && state->handlers.onResponse;
    state->wantsProgress = state->events && state->handlers.onProgress;
    state->engine = weak_from_this();
    state->loop = m_loop.get();
    auto transfer = std::make_shared<HttpTransfer>(state, weak_from_this());
    ++m_loop->activeCount;
    m_loop->post({Loop::Command::Start, state, nullptr});
    return transfer;
}

void HttpEngine::cancelTransfer(const std::shared_ptr<HttpTransfer::State>& state) {
    m_loop->post({Loop::Command::Cancel, state, nullptr});
}

// ---- the loop --------------------------------------------------------------

void HttpEngine::Loop::run() {
    for (;;) {
        std::vector<Command> batch;
        {
            std::lock_guard lock(mutex);
            if (stopping) break;
            batch.swap(commands);
        }
        for (auto& command : batch) {
            switch (command.kind) {
                case Command::Start:
                    begin(command.state);
                    break;
                case Command::Resume:
                    resume(command.state, std::move(command.body));
                    break;
                case Command::Cancel:
                    if (command.state->easy && active.count(command.state->easy))
                        finish(command.state->easy, cancelError());
                    break;
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active.find(message->easy_handle);
            if (it == active.end()) continue;
            finish(message->easy_handle, failureOf(*it->second, message->data.result));
        }
        checkIdle();
        const bool paused = unpauseSinks();
        curl_multi_poll(multi, nullptr, 0, paused ? kPausedPollMs : kIdlePollMs, nullptr);
    }
    // Stopped: whatever is still running or waiting completes as cancelled.
    std::vector<CURL*> handles;
    for (auto& [easy, state] : active) handles.push_back(easy);
    for (CURL* easy : handles) finish(easy, cancelError());
    std::lock_guard lock(mutex);
    for (auto& command : commands)
        if (command.kind == Command::Start && !command.state->easy) {
            --activeCount;
            complete(command.state, cancelError());
        }
    commands.clear();
}

Error HttpEngine::Loop::failureOf(HttpTransfer::State& state, CURLcode code) {
    if (state.cancelFlag) return cancelError();
    if (state.streamFailure) return *state.streamFailure;
    if (code == CURLE_OK) return {};
    TransportFailure failure;
    failure.libraryCode = code;
    long osErrno = 0;
    curl_easy_getinfo(state.easy, CURLINFO_OS_ERRNO, &osErrno);
    failure.osErrno = static_cast<int>(osErrno);
    failure.viaProxy = !state.settings.proxy.empty();
    failure.https = state.https;
    curl_easy_getinfo(state.easy, CURLINFO_HTTP_CONNECTCODE, &failure.proxyConnectCode);
    failure.detail = state.errorText;
    return transportError(failure);
}

void HttpEngine::Loop::begin(const std::shared_ptr<HttpTransfer::State>& state) {
    if (state->cancelFlag) {
        --activeCount;
        complete(state, cancelError());
        return;
    }
    // The URL is checked before anything touches the network.
    CURLU* url = curl_url();
    std::string host;
    std::string scheme;
    const CURLUcode parsed = curl_url_set(url, CURLUPART_URL, state->request.url.c_str(), 0);
    if (parsed == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
        curl_free(part);
        part = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    if (state->request.url.empty() || parsed != CURLUE_OK) {
        --activeCount;
        complete(state, transportError(kTransportBadURL, "bad URL"));
        return;
    }
    if (scheme != "http" && scheme != "https") {
        --activeCount;
        complete(state,
                 transportError(kTransportUnsupportedURL, "unsupported URL scheme \"" + scheme + "\""));
        return;
    }
    state->https = scheme == "https";
    if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);

    CURL* easy = curl_easy_init();
    state->easy = easy;
    const auto& request = state->request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, state.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // An empty proxy switches proxies off, also those of the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, state->settings.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!state->settings.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, state->settings.caFile.c_str());
    const auto& serviceHost = state->settings.serviceHost;
    if (state->https && !serviceHost.empty() && !httpEngineSameHost(serviceHost, host)) {
        // The name check moves into OpenSSL's chain verification, against the
        // service's name; the connection and session stay private to this
        // transfer so they never vouch for another name.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Loop::onSslContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, state.get());
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Loop::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Loop::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Loop::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, state.get());

    const std::string& method = request.httpMethod.empty() ? std::string("GET") : request.httpMethod;
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Loop::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, state.get());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // The caller's header fields as they are; "Name;" sends an empty value,
    // "Name:" removes a header the library would add on its own.
    for (const auto& [name, value] : request.headers.fields()) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        state->headerList = curl_slist_append(state->headerList, line.c_str());
    }
    for (const char* own : {"Content-Type", "Expect"})
        if (!request.headers.contains(own))
            state->headerList = curl_slist_append(state->headerList, (std::string(own) + ":").c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->headerList);

    state->lastActivity = SteadyClock::now();
    active.emplace(easy, state);
    curl_multi_add_handle(multi, easy);
}

void HttpEngine::Loop::resume(const std::shared_ptr<HttpTransfer::State>& state,
                              std::shared_ptr<OutputStream> body) {
    if (!state->easy || !active.count(state->easy)) return;
    if (body) state->body = std::move(body);
    state->gate = HttpTransfer::State::Gate::Open;
    state->lastActivity = SteadyClock::now();
    if (state->pausedAtGate) {
        state->pausedAtGate = false;
        curl_easy_pause(state->easy, CURLPAUSE_CONT);
    }
}

void HttpEngine::Loop::finish(CURL* easy, const Error& error) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    auto state = it->second;
    active.erase(it);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(state->headerList);
    state->headerList = nullptr;
    state->easy = nullptr;
    state->body.reset();
    --activeCount;
    complete(state, error);
}

void HttpEngine::Loop::checkIdle() {
    const auto now = SteadyClock::now();
    std::vector<CURL*> expired;
    for (auto& [easy, state] : active) {
        if (state->gate == HttpTransfer::State::Gate::AwaitingDecision) continue;
        const double limit = state->request.timeoutInterval > 0 ? state->request.timeoutInterval : 60.0;
        if (std::chrono::duration<double>(now - state->lastActivity).count() > limit) expired.push_back(easy);
    }
    for (CURL* easy : expired) {
        const auto& state = active[easy];
        finish(easy, state->cancelFlag ? cancelError()
                                       : transportError(kTransportTimedOut, "the request timed out"));
    }
}

bool HttpEngine::Loop::unpauseSinks() {
    bool anyPaused = false;
    std::vector<CURL*> paused;
    for (auto& [easy, state] : active)
        if (state->pausedBySink) paused.push_back(easy);
    for (CURL* easy : paused) {
        auto it = active.find(easy);
        if (it == active.end()) continue;
        auto state = it->second;
        state->pausedBySink = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);  // runs onWrite again, which may pause anew
        anyPaused = anyPaused || state->pausedBySink;
    }
    return anyPaused;
}

void HttpEngine::Loop::complete(const std::shared_ptr<HttpTransfer::State>& state, Error error) {
    if (!state->events) return;
    state->events->post([state, error = std::move(error)] {
        auto onComplete = std::move(state->handlers.onComplete);
        state->handlers = {};
        if (onComplete) onComplete(error);
    });
}

void HttpEngine::Loop::queueProgress(const std::shared_ptr<HttpTransfer::State>& state) {
    if (!state->wantsProgress) return;
    if (state->progressQueued.exchange(true)) return;
    state->events->post([state] {
        state->progressQueued = false;
        TransferProgress progress;
        progress.bytesSent = state->sent;
        progress.bytesExpectedToSend =
            state->request.body ? static_cast<std::int64_t>(state->request.body->size()) : 0;
        progress.bytesReceived = state->received;
        progress.bytesExpectedToReceive = state->expectedToReceive;
        if (state->handlers.onProgress) state->handlers.onProgress(progress);
    });
}

std::shared_ptr<HttpTransfer::State> HttpEngine::Loop::stateOf(void* user) {
    auto* raw = static_cast<HttpTransfer::State*>(user);
    auto it = raw->loop->active.find(raw->easy);
    return it == raw->loop->active.end() ? nullptr : it->second;
}

void HttpEngine::Loop::deliverHead(const std::shared_ptr<HttpTransfer::State>& state) {
    URLResponse head;
    const char* effective = nullptr;
    curl_easy_getinfo(state->easy, CURLINFO_EFFECTIVE_URL, &effective);
    head.url = effective ? effective : state->request.url;
    head.statusCode = state->headStatus;
    head.headers = state->headFields;
    const auto length = head.headers.value("Content-Length");
    const auto encoding = head.headers.value("Transfer-Encoding");
    if (length && !encoding) {
        std::int64_t value = -1;
        const auto text = httpEngineTrim(*length);
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
            head.expectedContentLength = value;
    }
    state->expectedToReceive = head.expectedContentLength;
    if (!state->wantsHead) {
        state->gate = HttpTransfer::State::Gate::Open;
        return;
    }
    state->gate = HttpTransfer::State::Gate::AwaitingDecision;
    state->events->post([state, head = std::move(head)] {
        std::shared_ptr<OutputStream> body;
        if (state->handlers.onResponse) body = state->handlers.onResponse(head);
        if (auto engine = state->engine.lock())
            engine->m_loop->post({Command::Resume, state, std::move(body)});
    });
}

// ---- curl callbacks (engine thread) ------------------------------------------

size_t HttpEngine::Loop::onHeader(char* data, size_t size, size_t count, void* user) {
    auto state = stateOf(user);
    const size_t length = size * count;
    if (!state) return length;
    state->lastActivity = SteadyClock::now();
    const std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new head: an interim answer, a redirect or the final one.
        state->headFields = {};
        state->headStatus = 0;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const auto code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), state->headStatus);
        }
        return length;
    }
    const std::string trimmed = httpEngineTrim(line);
    if (trimmed.empty()) {
        const int status = state->headStatus;
        const bool interim = status < 200;
        const bool redirect = status >= 300 && status < 400 && state->headFields.contains("Location");
        if (!interim && !redirect && state->gate == HttpTransfer::State::Gate::AwaitingHead)
            deliverHead(state);
        return length;
    }
    const auto colon = trimmed.find(':');
    if (colon != std::string::npos)
        state->headFields.append(httpEngineTrim(std::string_view(trimmed).substr(0, colon)),
                                 httpEngineTrim(std::string_view(trimmed).substr(colon + 1)));
    return length;
}

size_t HttpEngine::Loop::onWrite(char* data, size_t size, size_t count, void* user) {
    auto state = stateOf(user);
    const size_t length = size * count;
    if (!state) return 0;
    state->lastActivity = SteadyClock::now();
    if (state->gate != HttpTransfer::State::Gate::Open) {
        state->pausedAtGate = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    std::lock_guard lock(state->sinkMutex);
    if (state->cancelled) return 0;
    size_t offset = state->consumedOfPausedChunk;
    const size_t first = offset;
    auto& body = state->body;
    while (body && offset < length) {
        if (body->status() == OutputStream::Status::NotOpen) body->open();
        if (body->status() != OutputStream::Status::Open) {
            const Error own = body->error();
            state->streamFailure =
                own ? own : transportError(kTransportCannotWriteBody, "the body stream is not open");
            return 0;
        }
        if (!body->hasSpaceAvailable()) break;
        const std::int64_t written = body->write(data + offset, length - offset);
        if (written < 0) {
            const Error own = body->error();
            state->streamFailure =
                own ? own : transportError(kTransportCannotWriteBody, "the body stream failed");
            return 0;
        }
        if (written == 0) break;
        offset += static_cast<size_t>(written);
    }
    if (!body) offset = length;
    state->received += static_cast<std::int64_t>(offset - first);
    queueProgress(state);
    if (offset < length) {
        state->consumedOfPausedChunk = offset;
        state->pausedBySink = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    state->consumedOfPausedChunk = 0;
    return length;
}

size_t HttpEngine::Loop::onRead(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<HttpTransfer::State*>(user);
    if (state->cancelFlag) return CURL_READFUNC_ABORT;
    const std::string& body = *state->request.body;
    const size_t n = std::min(size * count, body.size() - state->uploadOffset);
    std::memcpy(data, body.data() + state->uploadOffset, n);
    state->uploadOffset += n;
    state->lastActivity = SteadyClock::now();
    return n;
}

int HttpEngine::Loop::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto state = stateOf(user);
    if (!state) return 0;
    if (state->cancelFlag) return 1;
    if (ulnow != state->sent) {
        state->sent = ulnow;
        state->lastActivity = SteadyClock::now();
        queueProgress(state);
    }
    return 0;
}

CURLcode HttpEngine::Loop::onSslContext(CURL*, void* sslContext, void* user) {
    auto* state = static_cast<HttpTransfer::State*>(user);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(static_cast<SSL_CTX*>(sslContext));
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, state->settings.serviceHost.c_str(), 0) != 1) {
        PlatformLog::error("HttpEngine", "could not set the certificate name to check");
        return CURLE_SSL_CERTPROBLEM;
    }
    return CURLE_OK;
}

}  // namespace ko::http
