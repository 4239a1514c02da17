// ko::http::HttpEngine: the process's HTTP and HTTPS transfers on one thread.
//
// One engine thread runs a multi-transfer loop (libcurl's multi interface).
// start() and HttpTransfer::cancel() hand commands to it through a locked queue
// and wake it at once, so a cancel takes effect within a poll (at most 100 ms,
// normally well under a millisecond). The engine runs no caller code on its
// thread except writing body bytes into the caller's OutputStream; events go
// to the caller's SerialQueue (see HttpTransfer.h).
//
// Policies every transfer gets:
// - the proxy of its settings, or none at all (the environment is ignored);
// - no cookie engine: only the Cookie header the caller sets is sent, and
//   Set-Cookie answers are not kept;
// - TLS peers verified against the system store (or the settings' CA file),
//   with the certificate's name checked against the settings' service host
//   when the URL holds an address. Such transfers use a fresh connection and
//   no TLS session cache, so a connection or session verified for one name
//   never serves another;
// - redirects followed (at most 16), as the request layer expects;
// - URLRequest::timeoutInterval counts seconds without progress (connect,
//   upload, waiting for the head, body) before the exchange fails with -1001;
// - no Content-Type or Expect header of the engine's own: the caller's headers
//   are sent as they are (a header with an empty value is sent empty).
//
// Thread affinity: every member is safe from any thread. Destroying the engine
// stops its thread; transfers still running complete with the cancel error.
#pragma once

#include "platform/SerialQueue.h"
#include "platform/http/HttpTransfer.h"

#include <memory>

namespace ko::http {

class HttpEngine : public std::enable_shared_from_this<HttpEngine> {
    struct PassKey {};

public:
    static std::shared_ptr<HttpEngine> create();

    explicit HttpEngine(PassKey);
    ~HttpEngine();
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    // Starts one exchange. `body` may be null (the body is counted and
    // dropped); events run on `events` (null: no events at all). A request the engine cannot send (an
    // empty or unsupported URL) completes with its error without touching the
    // network.
    std::shared_ptr<HttpTransfer> start(const URLRequest& request, const TransferSettings& settings,
                                        std::shared_ptr<OutputStream> body,
                                        std::shared_ptr<SerialQueue> events, TransferHandlers handlers);

    // Transfers started and not yet completed (for tests and diagnostics).
    std::size_t activeTransfers() const;

    struct Loop;

private:
    friend class HttpTransfer;
    void cancelTransfer(const std::shared_ptr<HttpTransfer::State>& state);

    std::unique_ptr<Loop> m_loop;
};

}  // namespace ko::http
