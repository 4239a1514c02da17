// ko::http transport errors: why an exchange ended without a complete answer.
//
// Domain kHttpTransportErrorDomain. The codes are the ones the request layer
// judges retries and failures by:
//
//   -999    cancelled by the caller (HttpTransfer::cancel, or the engine stopped)
//   -1      unknown failure (the message holds the library's text)
//   -1000   bad URL            -1002  unsupported URL (not http or https)
//   -1001   timed out: no progress for the request's time-out interval
//   -1003   cannot find host   -1004  cannot connect to host
//   -1005   network connection lost (reset, closed early, truncated body)
//   -1007   too many redirects
//   -1009   not connected to the internet (network unreachable or down)
//   -1011   the server's answer is not HTTP the engine can read
//   -1200   secure connection failed   -1202  server certificate untrusted
//           (chain or name)
//   -3003   the body stream refused the data (closed, not openable)
//   306     HTTP proxy connection failure (plain http through the proxy)
//   310     HTTPS proxy connection failure (no tunnel through the proxy)
//   311     the proxy answered the CONNECT request with a refusal
//
// Thread affinity: none; pure functions.
#pragma once

#include "platform/Error.h"

#include <string>

namespace ko::http {

inline constexpr const char* kHttpTransportErrorDomain = "KoHttpTransport";

enum TransportErrorCode : int {
    kTransportCancelled = -999,
    kTransportUnknown = -1,
    kTransportBadURL = -1000,
    kTransportTimedOut = -1001,
    kTransportUnsupportedURL = -1002,
    kTransportCannotFindHost = -1003,
    kTransportCannotConnectToHost = -1004,
    kTransportConnectionLost = -1005,
    kTransportTooManyRedirects = -1007,
    kTransportNotConnectedToInternet = -1009,
    kTransportBadServerResponse = -1011,
    kTransportSecureConnectionFailed = -1200,
    kTransportServerCertificateUntrusted = -1202,
    kTransportCannotWriteBody = -3003,
    kTransportHttpProxyFailed = 306,
    kTransportHttpsProxyFailed = 310,
    kTransportHttpsProxyRefusedConnect = 311,
};

// What the engine knows about a failed exchange.
struct TransportFailure {
    int libraryCode = 0;  // the transfer library's result code
    int osErrno = 0;      // the socket's last errno, 0 when none
    bool viaProxy = false;
    bool https = false;
    long proxyConnectCode = 0;  // the proxy's answer to CONNECT, 0 when none came
    std::string detail;         // the library's error text
};

Error transportError(const TransportFailure& failure);
Error transportError(int code, std::string message);

}  // namespace ko::http
