// The library's result codes onto transport codes, with the proxy context.
#include "platform/http/TransportError.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace ko::http {
namespace {

TEST(TransportErrorTest, MapsEachFailureToItsCode) {
    struct Case {
        const char* name;
        TransportFailure failure;
        int code;
    };
    const auto f = [](int curl, bool proxy = false, bool https = false, long connect = 0, int os = 0) {
        TransportFailure failure;
        failure.libraryCode = curl;
        failure.viaProxy = proxy;
        failure.https = https;
        failure.proxyConnectCode = connect;
        failure.osErrno = os;
        return failure;
    };
    const Case cases[] = {
        {"timed out", f(CURLE_OPERATION_TIMEDOUT), -1001},
        {"unknown host", f(CURLE_COULDNT_RESOLVE_HOST), -1003},
        {"refused", f(CURLE_COULDNT_CONNECT, false, false, 0, ECONNREFUSED), -1004},
        {"network unreachable", f(CURLE_COULDNT_CONNECT, false, false, 0, ENETUNREACH), -1009},
        {"network down", f(CURLE_COULDNT_CONNECT, false, true, 0, ENETDOWN), -1009},
        {"reset", f(CURLE_RECV_ERROR), -1005},
        {"nothing answered", f(CURLE_GOT_NOTHING), -1005},
        {"short body", f(CURLE_PARTIAL_FILE), -1005},
        {"http proxy refused", f(CURLE_COULDNT_CONNECT, true, false), 306},
        {"http proxy unknown", f(CURLE_COULDNT_RESOLVE_PROXY, true, false), 306},
        {"https proxy refused", f(CURLE_COULDNT_CONNECT, true, true), 310},
        {"https proxy reset before tunnel", f(CURLE_RECV_ERROR, true, true), 310},
        {"https proxy refused CONNECT", f(CURLE_RECV_ERROR, true, true, 407), 311},
        {"tunnel up, then reset", f(CURLE_RECV_ERROR, true, true, 200), -1005},
        {"plain request through proxy, reset", f(CURLE_RECV_ERROR, true, false), -1005},
        {"bad certificate", f(CURLE_PEER_FAILED_VERIFICATION), -1202},
        {"handshake failed", f(CURLE_SSL_CONNECT_ERROR), -1200},
        {"too many redirects", f(CURLE_TOO_MANY_REDIRECTS), -1007},
        {"malformed URL", f(CURLE_URL_MALFORMAT), -1000},
        {"not HTTP", f(CURLE_WEIRD_SERVER_REPLY), -1011},
        {"other", f(CURLE_OUT_OF_MEMORY), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Error error = transportError(c.failure);
        EXPECT_EQ(error.domain, kHttpTransportErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.message.empty());
        EXPECT_EQ(error.userInfo.value("libraryCode", 0), c.failure.libraryCode);
    }
}

}  // namespace
}  // namespace ko::http
