// Maps the transfer library's result codes onto the transport codes the
// request layer judges by. The proxy codes need the context the library's code
// lacks: whether a proxy was in the way and how far the tunnel got.
#include "platform/http/TransportError.h"

#include <curl/curl.h>

#include <cerrno>

namespace ko::http {

namespace {

int transportErrorCode(const TransportFailure& f) {
    const bool tunnelRefused = f.viaProxy && f.https && f.proxyConnectCode != 0 &&
                               (f.proxyConnectCode < 200 || f.proxyConnectCode >= 300);
    if (tunnelRefused) return kTransportHttpsProxyRefusedConnect;
    const bool noTunnel = f.viaProxy && f.https && f.proxyConnectCode == 0;
    switch (f.libraryCode) {
        case CURLE_OPERATION_TIMEDOUT:
            return kTransportTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
            return kTransportCannotFindHost;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return f.https ? kTransportHttpsProxyFailed : kTransportHttpProxyFailed;
        case CURLE_COULDNT_CONNECT:
            if (f.viaProxy) return f.https ? kTransportHttpsProxyFailed : kTransportHttpProxyFailed;
            if (f.osErrno == ENETUNREACH || f.osErrno == ENETDOWN) return kTransportNotConnectedToInternet;
            return kTransportCannotConnectToHost;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return noTunnel ? kTransportHttpsProxyFailed : kTransportConnectionLost;
        case CURLE_SSL_CONNECT_ERROR:
            return noTunnel ? kTransportHttpsProxyFailed : kTransportSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
            return kTransportServerCertificateUntrusted;
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
            return kTransportSecureConnectionFailed;
        case CURLE_URL_MALFORMAT:
            return kTransportBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kTransportUnsupportedURL;
        case CURLE_TOO_MANY_REDIRECTS:
            return kTransportTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
            return kTransportBadServerResponse;
        default:
            return kTransportUnknown;
    }
}

}  // namespace

Error transportError(const TransportFailure& failure) {
    std::string message = failure.detail.empty()
                              ? curl_easy_strerror(static_cast<CURLcode>(failure.libraryCode))
                              : failure.detail;
    Error error = transportError(transportErrorCode(failure), std::move(message));
    error.userInfo["libraryCode"] = failure.libraryCode;
    if (failure.proxyConnectCode != 0) error.userInfo["proxyConnectCode"] = failure.proxyConnectCode;
    return error;
}

Error transportError(int code, std::string message) {
    return Error(kHttpTransportErrorDomain, code, std::move(message));
}

}  // namespace ko::http
