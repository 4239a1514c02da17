// The emulator's listeners, connections and proxy. The only file of the
// emulator that sees Boost.Beast and Asio: routes and tests see the plain
// ResponseWriter and the records of HttpEmu.h.
//
// Each accepted connection gets a detached thread doing blocking I/O; the
// emulator counts them and, when it stops, shuts every socket down (which ends
// blocked reads) and wakes every pause, then waits for the count to reach 0.
#include "HttpEmu.h"

#include "TestCertificates.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace ko::httpemu {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct HttpEmu::Impl {
    enum class Listener { Http, Https, WrongNameHttps, Proxy };

    Options options;
    asio::io_context io;
    std::filesystem::path workDir;
    std::string caFile;
    asio::ssl::context rightTls{asio::ssl::context::tls_server};
    asio::ssl::context wrongTls{asio::ssl::context::tls_server};
    tcp::acceptor httpAcceptor{io};
    tcp::acceptor httpsAcceptor{io};
    tcp::acceptor wrongAcceptor{io};
    tcp::acceptor proxyAcceptor{io};
    std::vector<std::thread> acceptThreads;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // records, stop, connection count
    std::map<std::string, Route> routes;
    std::vector<RecordedRequest> records;
    std::vector<ProxyRecord> proxyRecords;
    ProxyMode proxyMode = ProxyMode::Forward;
    bool stopping = false;
    std::size_t liveConnections = 0;
    std::set<int> liveSockets;

    void start();
    void stop();
    void acceptLoop(tcp::acceptor& acceptor, Listener kind);
    void serve(tcp::socket socket, Listener kind);
    template <class Stream>
    void serveRequests(Stream& stream, tcp::socket& socket, bool tls);
    void serveProxy(tcp::socket& client);
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, duration, [&] { return stopping; });
    }
};

namespace {

void httpEmuListen(tcp::acceptor& acceptor) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(512);
}

void httpEmuResetSocket(tcp::socket& socket) {
    beast::error_code ec;
    socket.set_option(asio::socket_base::linger(true, 0), ec);
    socket.close(ec);
}

void httpEmuUseCertificate(asio::ssl::context& context, const PemPair& pair) {
    context.use_certificate_chain(asio::buffer(pair.certificate));
    context.use_private_key(asio::buffer(pair.privateKey), asio::ssl::context::pem);
}

template <class Stream>
class HttpEmuWriter final : public ResponseWriter {
public:
    HttpEmuWriter(Stream& stream, tcp::socket& socket, HttpEmu::Impl& impl)
        : m_stream(stream), m_socket(socket), m_impl(impl) {}

    bool head(int status, const ko::http::HeaderFields& fields) override {
        std::string text = "HTTP/1.1 " + std::to_string(status) + " " +
                           std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
        for (const auto& [name, value] : fields.fields()) text += name + ": " + value + "\r\n";
        text += "\r\n";
        const bool ok = write(text);
        headWritten = true;
        return ok;
    }
    bool write(std::string_view bytes) override {
        if (gone) return false;
        if (headOnly && headWritten) return true;  // an answer to HEAD carries no body
        beast::error_code ec;
        asio::write(m_stream, asio::buffer(bytes.data(), bytes.size()), ec);
        if (ec) gone = true;
        return !gone;
    }
    bool pause(std::chrono::milliseconds duration) override { return m_impl.pause(duration); }
    void reset() override {
        httpEmuResetSocket(m_socket);
        gone = true;
    }
    void close() override { closing = true; }

    bool gone = false;
    bool closing = false;
    bool headOnly = false;
    bool headWritten = false;

private:
    Stream& m_stream;
    tcp::socket& m_socket;
    HttpEmu::Impl& m_impl;
};

// Copies bytes both ways until either side closes or fails.
void httpEmuPump(int a, int b) {
    std::vector<char> buffer(256 * 1024);
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n <= 0) return;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fds[1 - i].fd, buffer.data() + done, static_cast<size_t>(n - done));
                if (w <= 0) return;
                done += w;
            }
        }
    }
}

}  // namespace

// ---- ResponseWriter helpers -------------------------------------------------

bool ResponseWriter::sized(int status, ko::http::HeaderFields fields, std::string_view body) {
    fields.set("Content-Length", std::to_string(body.size()));
    return head(status, fields) && (body.empty() || write(body));
}

bool ResponseWriter::chunk(std::string_view bytes) {
    if (bytes.empty()) return true;
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return write(size) && write(bytes) && write("\r\n");
}

bool ResponseWriter::endChunks() {
    return write("0\r\n\r\n");
}

char httpEmuPatternByte(std::uint64_t index) {
    return static_cast<char>('a' + index % 26);
}

bool httpEmuIsPattern(std::string_view bytes, std::uint64_t firstIndex) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != httpEmuPatternByte(firstIndex + i)) return false;
    return true;
}

std::string RecordedRequest::path() const {
    return target.substr(0, target.find('?'));
}

std::string RecordedRequest::query(std::string_view name) const {
    const auto mark = target.find('?');
    if (mark == std::string::npos) return {};
    std::string_view rest = std::string_view(target).substr(mark + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const auto pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return {};
}

// ---- the emulator ----------------------------------------------------------

void HttpEmu::Impl::start() {
    char dirTemplate[] = "/tmp/ko-httpemu-XXXXXX";
    if (const char* made = ::mkdtemp(dirTemplate))
        workDir = made;
    else
        throw std::runtime_error("httpemu: cannot make a working folder");
    const auto certs = TestCertificates::make();
    caFile = (workDir / "authority.pem").string();
    std::ofstream(caFile) << certs.authority.certificate;
    httpEmuUseCertificate(rightTls, TestCertificates::issueServer(certs.authority, options.serviceHost));
    httpEmuUseCertificate(wrongTls, TestCertificates::issueServer(certs.authority, options.otherHost));

    httpEmuListen(httpAcceptor);
    httpEmuListen(httpsAcceptor);
    httpEmuListen(wrongAcceptor);
    httpEmuListen(proxyAcceptor);
    acceptThreads.emplace_back([this] { acceptLoop(httpAcceptor, Listener::Http); });
    acceptThreads.emplace_back([this] { acceptLoop(httpsAcceptor, Listener::Https); });
    acceptThreads.emplace_back([this] { acceptLoop(wrongAcceptor, Listener::WrongNameHttps); });
    acceptThreads.emplace_back([this] { acceptLoop(proxyAcceptor, Listener::Proxy); });
}

void HttpEmu::Impl::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        for (int fd : liveSockets) ::shutdown(fd, SHUT_RDWR);
    }
    changed.notify_all();
    for (auto* acceptor : {&httpAcceptor, &httpsAcceptor, &wrongAcceptor, &proxyAcceptor})
        ::shutdown(acceptor->native_handle(), SHUT_RDWR);
    for (auto& thread : acceptThreads) thread.join();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return liveConnections == 0; });
    lock.unlock();
    std::error_code ec;
    std::filesystem::remove_all(workDir, ec);
}

void HttpEmu::Impl::acceptLoop(tcp::acceptor& acceptor, Listener kind) {
    for (;;) {
        beast::error_code ec;
        tcp::socket socket(io);
        acceptor.accept(socket, ec);
        std::lock_guard lock(mutex);
        if (stopping) return;
        if (ec) continue;
        ++liveConnections;
        liveSockets.insert(socket.native_handle());
        std::thread([this, s = std::move(socket), kind]() mutable { serve(std::move(s), kind); }).detach();
    }
}

void HttpEmu::Impl::serve(tcp::socket socket, Listener kind) {
    const int fd = socket.native_handle();
    {
        beast::error_code ec;
        socket.set_option(tcp::no_delay(true), ec);
    }
    if (kind == Listener::Http) {
        serveRequests(socket, socket, false);
    } else if (kind == Listener::Proxy) {
        serveProxy(socket);
    } else {
        asio::ssl::stream<tcp::socket&> tls(socket, kind == Listener::Https ? rightTls : wrongTls);
        beast::error_code ec;
        tls.handshake(asio::ssl::stream_base::server, ec);
        if (!ec) serveRequests(tls, socket, true);
    }
    std::lock_guard lock(mutex);
    liveSockets.erase(fd);
    beast::error_code ec;
    socket.close(ec);
    --liveConnections;
    changed.notify_all();
}

template <class Stream>
void HttpEmu::Impl::serveRequests(Stream& stream, tcp::socket& socket, bool tls) {
    beast::flat_buffer buffer;
    const auto port = socket.local_endpoint().port();
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(std::uint64_t(1) << 30);
        beast::error_code ec;
        http::read(stream, buffer, parser, ec);
        if (ec) return;
        auto& request = parser.get();
        RecordedRequest record;
        record.method = std::string(request.method_string());
        record.target = std::string(request.target());
        for (const auto& field : request)
            record.headers.append(std::string(field.name_string()), std::string(field.value()));
        record.body = std::move(request.body());
        record.tls = tls;
        record.port = port;
        Route route;
        {
            std::lock_guard lock(mutex);
            records.push_back(record);
            if (auto it = routes.find(record.path()); it != routes.end()) route = it->second;
        }
        changed.notify_all();
        HttpEmuWriter<Stream> writer(stream, socket, *this);
        writer.headOnly = request.method() == http::verb::head;
        if (route)
            route(record, writer);
        else
            writer.sized(404, {}, "no route for " + record.path());
        if (writer.gone) return;
        if (writer.closing || !request.keep_alive()) {
            socket.shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
    }
}

void HttpEmu::Impl::serveProxy(tcp::socket& client) {
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(std::uint64_t(1) << 30);
    beast::error_code ec;
    http::read(client, buffer, parser, ec);
    if (ec) return;
    auto& request = parser.get();
    const bool tunnel = request.method() == http::verb::connect;
    ProxyMode mode;
    {
        std::lock_guard lock(mutex);
        proxyRecords.push_back({std::string(request.method_string()), std::string(request.target())});
        mode = proxyMode;
    }
    changed.notify_all();
    auto answer = [&](std::string_view text) {
        asio::write(client, asio::buffer(text.data(), text.size()), ec);
    };
    if (mode == ProxyMode::Reset) return httpEmuResetSocket(client);
    if (mode == ProxyMode::Refuse)
        return answer("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    // Where to: "host:port" for a tunnel, "http://host[:port]/path" otherwise.
    std::string authority(request.target());
    std::string path = "/";
    if (!tunnel) {
        const auto scheme = authority.find("://");
        if (scheme == std::string::npos)
            return answer("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        authority = authority.substr(scheme + 3);
        if (const auto slash = authority.find('/'); slash != std::string::npos) {
            path = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
    }
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    const int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    tcp::socket upstream(io);
    if (host == "127.0.0.1" || host == "localhost")
        upstream.connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), ec);
    else
        ec = asio::error::host_not_found;
    if (ec) return answer("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    if (tunnel) {
        answer("HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
        request.target(path);
        request.erase("Proxy-Connection");
        request.set(http::field::connection, "close");
        http::write(upstream, request, ec);
    }
    if (buffer.size() > 0) asio::write(upstream, buffer.data(), ec);
    {
        std::lock_guard lock(mutex);
        if (stopping) return;
        liveSockets.insert(upstream.native_handle());
    }
    httpEmuPump(client.native_handle(), upstream.native_handle());
    std::lock_guard lock(mutex);
    liveSockets.erase(upstream.native_handle());
}

HttpEmu::HttpEmu() : HttpEmu(Options{}) {}

HttpEmu::HttpEmu(Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    m_impl->start();
    if (m_impl->options.builtInRoutes) installBuiltInRoutes(*this);
}

HttpEmu::~HttpEmu() {
    m_impl->stop();
}

std::uint16_t HttpEmu::httpPort() const {
    return m_impl->httpAcceptor.local_endpoint().port();
}
std::uint16_t HttpEmu::httpsPort() const {
    return m_impl->httpsAcceptor.local_endpoint().port();
}
std::uint16_t HttpEmu::wrongNameHttpsPort() const {
    return m_impl->wrongAcceptor.local_endpoint().port();
}
std::uint16_t HttpEmu::proxyPort() const {
    return m_impl->proxyAcceptor.local_endpoint().port();
}
std::string HttpEmu::proxy() const {
    return "127.0.0.1:" + std::to_string(proxyPort());
}
const std::string& HttpEmu::serviceHost() const {
    return m_impl->options.serviceHost;
}
const std::string& HttpEmu::caFile() const {
    return m_impl->caFile;
}

std::string HttpEmu::httpUrl(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(httpPort()) + std::string(target);
}
std::string HttpEmu::httpsUrl(std::string_view target) const {
    return "https://127.0.0.1:" + std::to_string(httpsPort()) + std::string(target);
}
std::string HttpEmu::wrongNameHttpsUrl(std::string_view target) const {
    return "https://127.0.0.1:" + std::to_string(wrongNameHttpsPort()) + std::string(target);
}

void HttpEmu::setRoute(std::string path, Route route) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[std::move(path)] = std::move(route);
}

void HttpEmu::setProxyMode(ProxyMode mode) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->proxyMode = mode;
}

std::vector<RecordedRequest> HttpEmu::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->records;
}

std::vector<ProxyRecord> HttpEmu::proxyRequests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->proxyRecords;
}

bool HttpEmu::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->records.size() >= count; });
}

std::uint16_t HttpEmu::refusedPort() {
    asio::io_context io;
    tcp::acceptor acceptor(io);
    httpEmuListen(acceptor);
    const auto port = acceptor.local_endpoint().port();
    acceptor.close();
    return port;
}

}  // namespace ko::httpemu
