// HttpEmu: the loopback HTTP/HTTPS peer the HTTP layer's tests talk to, with a
// forward proxy in front of it.
//
// Listens on 127.0.0.1 only, on ports the system picks: plain HTTP, HTTPS with
// a certificate naming the service host, HTTPS with a certificate naming
// another host, and the proxy. The certificates come from a test authority
// made when the emulator starts; caFile() is its PEM file. Every request is
// recorded (method, target, headers, body, which listener took it) before its
// route answers, and every request the proxy sees is recorded too.
//
// Routes are looked up by the path without its query: setRoute() adds or
// replaces one, so later tests add their own. The built-in ones are listed in
// HttpEmuRoutes.cpp. A route writes through a ResponseWriter, which can also
// stall, trickle, or reset the connection. Connections run one thread each
// (blocking I/O), which keeps routes simple straight-line code.
//
// The proxy forwards CONNECT tunnels and absolute-form requests to 127.0.0.1
// only; in the Refuse mode it answers 403, in the Reset mode it resets the
// connection once the request is read.
//
// Thread affinity: every member is safe from any thread; routes run on their
// connection's thread. Destroying the emulator closes every listener and
// connection, ends stalls and waits for the connection threads.
#pragma once

#include "platform/http/HttpTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ko::httpemu {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: origin form "/path?query"
    ko::http::HeaderFields headers;
    std::string body;
    bool tls = false;
    std::uint16_t port = 0;  // the listener that took it

    std::string path() const;  // the target without its query
    // The query parameter's value, percent-decoding not applied; empty when absent.
    std::string query(std::string_view name) const;
};

struct ProxyRecord {
    std::string method;  // "CONNECT", "GET", ...
    std::string target;  // "127.0.0.1:port" for CONNECT, the absolute URL otherwise
};

// How a route answers. Each call writes at once; false: the client has gone.
class ResponseWriter {
public:
    virtual ~ResponseWriter() = default;
    // Status line and fields; the route adds Content-Length or
    // Transfer-Encoding itself (or neither, for a body that ends at close).
    virtual bool head(int status, const ko::http::HeaderFields& fields) = 0;
    virtual bool write(std::string_view bytes) = 0;
    // Waits this long, or until the emulator stops (then false).
    virtual bool pause(std::chrono::milliseconds duration) = 0;
    // Sends a TCP reset instead of any further byte; the connection is gone.
    virtual void reset() = 0;
    // Ends the connection after this answer (no keep-alive).
    virtual void close() = 0;

    // A whole answer with Content-Length.
    bool sized(int status, ko::http::HeaderFields fields, std::string_view body);
    // Chunked encoding: a chunk (empty: none) and the final chunk.
    bool chunk(std::string_view bytes);
    bool endChunks();
};

using Route = std::function<void(const RecordedRequest&, ResponseWriter&)>;

// The body bytes the routes send: byte i is 'a' + i % 26, so a reader can
// check any range without keeping a copy.
char httpEmuPatternByte(std::uint64_t index);
bool httpEmuIsPattern(std::string_view bytes, std::uint64_t firstIndex);

class HttpEmu {
public:
    enum class ProxyMode { Forward, Refuse, Reset };

    struct Options {
        std::string serviceHost = "service.zantoko.test";  // named by the right certificate
        std::string otherHost = "other.zantoko.test";      // named by the wrong one
        bool builtInRoutes = true;
    };

    HttpEmu();
    explicit HttpEmu(Options options);
    ~HttpEmu();
    HttpEmu(const HttpEmu&) = delete;
    HttpEmu& operator=(const HttpEmu&) = delete;

    std::uint16_t httpPort() const;
    std::uint16_t httpsPort() const;           // certificate names serviceHost
    std::uint16_t wrongNameHttpsPort() const;  // certificate names otherHost
    std::uint16_t proxyPort() const;
    std::string proxy() const;  // "127.0.0.1:<proxyPort>"
    const std::string& serviceHost() const;
    std::string httpUrl(std::string_view target) const;   // "http://127.0.0.1:<port><target>"
    std::string httpsUrl(std::string_view target) const;  // by address, right certificate
    std::string wrongNameHttpsUrl(std::string_view target) const;
    const std::string& caFile() const;  // the test authority, PEM

    void setRoute(std::string path, Route route);
    void setProxyMode(ProxyMode mode);

    std::vector<RecordedRequest> requests() const;
    std::vector<ProxyRecord> proxyRequests() const;
    // Waits until at least `count` requests are recorded; false on time-out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A loopback port on which nothing listens (connections are refused).
    static std::uint16_t refusedPort();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

void installBuiltInRoutes(HttpEmu& emu);

}  // namespace ko::httpemu
