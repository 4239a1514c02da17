// ko::http::HttpTransfer: one exchange running on an HttpEngine, with the
// settings it is started with and the events it reports.
//
// Events (head, progress, completion) run on the SerialQueue the caller gave
// at start, in that order, never on the engine's thread. The body is data: the
// engine writes it into an OutputStream on its own thread, so a stream must not
// block or call back into business code from write().
//
//   onResponse   the final response head (redirects are followed and not
//                reported). With this handler set, the body waits until the
//                handler has returned; the stream it returns (if any) replaces
//                the one given at start. This is the moment to open, re-create
//                or truncate the stream.
//   onProgress   counters of the exchange so far. Reports are coalesced: while
//                one is queued no other is queued, and each reads the latest
//                counters when it runs, so a slow queue sees fewer, fresher
//                reports; the rate limit the user sees is the caller's job.
//   onComplete   exactly once, last: no error, or a transport error (see
//                TransportError.h), or the stream's own error when a write
//                failed. After cancel() it reports the cancel error (-999).
//
// Thread affinity: cancel() and isCancelled() are safe from any thread.
#pragma once

#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ko::http {

// How one exchange reaches its server.
struct TransferSettings {
    // "host:port" of an HTTP proxy (CONNECT for https, absolute form for
    // http); empty: direct, whatever the environment's proxy variables say.
    std::string proxy;
    // The name the server's certificate must carry. Empty: the URL's host.
    // Set it when the URL holds an address of the service rather than its name.
    std::string serviceHost;
    // A PEM file of trusted authorities used instead of the system store
    // (tests); empty: the system store.
    std::string caFile;
};

struct TransferProgress {
    std::int64_t bytesSent = 0;
    std::int64_t bytesExpectedToSend = 0;      // the request body's size; 0 without a body
    std::int64_t bytesReceived = 0;            // body bytes taken by the stream
    std::int64_t bytesExpectedToReceive = -1;  // from the head; -1 when unknown
};

struct TransferHandlers {
    std::function<std::shared_ptr<OutputStream>(const URLResponse&)> onResponse;
    std::function<void(const TransferProgress&)> onProgress;
    std::function<void(const Error&)> onComplete;
};

class HttpEngine;

class HttpTransfer {
public:
    struct State;
    HttpTransfer(std::shared_ptr<State> state, std::weak_ptr<HttpEngine> engine);
    ~HttpTransfer();

    // Stops the exchange: once this returns, the stream receives no more data;
    // the engine drops the connection within its wake-up time and completion
    // reports the cancel error, unless the completion was already on its way
    // to the queue. Dropping the handle does not stop the exchange.
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<State> m_state;
    std::weak_ptr<HttpEngine> m_engine;
};

}  // namespace ko::http
