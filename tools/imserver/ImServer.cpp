// The loopback IM server: acceptors, shared script and tables. Connections do
// the protocol work (ImServerConnection.cpp); this file owns their threads and
// what tests set and read from theirs.
#include "ImServer.h"

#include "ImServerConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>

namespace ko::imserver {

using boost::asio::ip::tcp;

// One listening port and the timer of its accept back-off, both on a strand
// of their own.
struct ImServer::Listener {
    Listener(boost::asio::io_context& io, int port)
        : strand(boost::asio::make_strand(io)), acceptor(strand), retry(strand), port(port) {}
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    tcp::acceptor acceptor;
    boost::asio::steady_timer retry;
    int port;
    std::chrono::milliseconds backoff{0};  // 0 while accepting goes well
};

ImServer::ImServer(kotest::RsaHandshakeServer keys, ImServerOptions options)
    : m_keys(std::move(keys)),
      m_options(std::move(options)),
      m_linkKeys(m_options.readyKeys),
      m_guard(boost::asio::make_work_guard(m_io)) {}

ImServer::~ImServer() {
    stop();
}

int ImServer::start(int port) {
    return listen(port);
}

int ImServer::listen(int port, const ListenScript& script) {
    if (m_io.stopped()) return 0;
    boost::system::error_code error;
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(port));
    auto listener = std::make_unique<Listener>(m_io, port);
    tcp::acceptor& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
    if (error) return 0;
    const int bound = acceptor.local_endpoint().port();
    listener->port = bound;
    Listener& listening = *listener;
    {
        std::lock_guard lock(m_mutex);
        m_listeners.push_back(std::move(listener));
        m_listenScripts[bound] = script;
        const int threads = std::max(1, m_options.ioThreads);
        while (static_cast<int>(m_threads.size()) < threads) m_threads.emplace_back([this] { m_io.run(); });
    }
    m_linkKeys.start();
    int none = 0;
    m_port.compare_exchange_strong(none, bound);
    boost::asio::post(listening.strand, [this, &listening] { accept(listening); });
    return bound;
}

std::vector<int> ImServer::ports() const {
    std::lock_guard lock(m_mutex);
    std::vector<int> out;
    for (const auto& [port, script] : m_listenScripts) out.push_back(port);
    return out;
}

void ImServer::setListenScript(int port, const ListenScript& script) {
    std::lock_guard lock(m_mutex);
    m_listenScripts[port] = script;
}

ListenScript ImServer::listenScript(int port) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_listenScripts.find(port);
    return found == m_listenScripts.end() ? ListenScript{} : found->second;
}

void ImServer::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        if (m_threads.empty()) return;
    }
    {
        // Each closed on its strand: its accept handler may be running.
        std::vector<Listener*> listeners;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& listener : m_listeners) listeners.push_back(listener.get());
        }
        for (Listener* listener : listeners) {
            std::promise<void> closed;
            boost::asio::post(listener->strand, [listener, &closed] {
                boost::system::error_code ignored;
                listener->acceptor.close(ignored);
                listener->retry.cancel();
                closed.set_value();
            });
            closed.get_future().wait();
        }
    }
    dropConnections();
    m_guard.reset();
    m_io.stop();
    {
        std::lock_guard lock(m_mutex);
        threads = std::move(m_threads);
    }
    for (std::thread& thread : threads) thread.join();
}

void ImServer::log(const std::string& line) const {
    if (m_options.log) return m_options.log(line);
    std::fprintf(stderr, "ko-imserver: %s\n", line.c_str());
}

void ImServer::accept(Listener& listener) {
    // Each connection's handlers run on a strand of its own.
    listener.acceptor.async_accept(
        boost::asio::make_strand(m_io),
        [this, &listener](const boost::system::error_code& error, tcp::socket socket) {
            if (error == boost::asio::error::operation_aborted || !listener.acceptor.is_open())
                return;  // stop()
            if (error) {
                // Out of descriptors, most often: the pending connections stay in
                // the backlog until some close and accepting resumes.
                ++m_acceptErrors;
                listener.backoff = listener.backoff.count() == 0
                                       ? m_options.acceptRetry
                                       : std::min(listener.backoff * 2, m_options.maxAcceptRetry);
                log("accept on port " + std::to_string(listener.port) + " failed: " + error.message() +
                    "; accepting again in " + std::to_string(listener.backoff.count()) + " ms");
                listener.retry.expires_after(listener.backoff);
                listener.retry.async_wait([this, &listener](const boost::system::error_code& cancelled) {
                    if (!cancelled && listener.acceptor.is_open()) accept(listener);
                });
                return;
            }
            listener.backoff = std::chrono::milliseconds(0);
            const ListenScript script = listenScript(listener.port);
            std::shared_ptr<ImServerConnection> connection;
            bool full = false;
            {
                std::lock_guard lock(m_mutex);
                ++m_accepted;
                full = static_cast<std::size_t>(m_open) >= m_options.maxConnections;
                if (!script.refuse && !full) {
                    connection =
                        std::make_shared<ImServerConnection>(*this, std::move(socket), m_accepted, script);
                    ++m_open;
                    if (m_connections.size() >= m_pruneAt) {
                        std::erase_if(m_connections, [](const auto& weak) { return weak.expired(); });
                        m_pruneAt = std::max<std::size_t>(64, m_connections.size() * 2);
                    }
                    m_connections.push_back(connection);
                }
            }
            if (connection) {
                boost::asio::post(connection->executor(), [connection] { connection->start(); });
            } else {
                // Refused or over the cap: the client sees the close at once.
                boost::system::error_code ignored;
                socket.close(ignored);
            }
            accept(listener);
        });
}

void ImServer::setScript(const HandshakeScript& script) {
    std::lock_guard lock(m_mutex);
    m_script = script;
}

HandshakeScript ImServer::script() const {
    std::lock_guard lock(m_mutex);
    return m_script;
}

void ImServer::setResponder(const std::string& word, Responder responder) {
    std::lock_guard lock(m_mutex);
    m_responders[word] = std::move(responder);
}

void ImServer::setFallbackResponder(Responder responder) {
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(responder);
}

ImServer::Responder ImServer::responderFor(const std::string& word) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_responders.find(word);
    return found == m_responders.end() ? m_fallback : found->second;
}

void ImServer::addFastLoginSession(const std::string& sessionId, std::vector<uint8_t> key) {
    std::lock_guard lock(m_mutex);
    m_fastLogin[sessionId] = std::move(key);
}

std::vector<uint8_t> ImServer::fastLoginKey(const std::string& sessionId) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_fastLogin.find(sessionId);
    return found == m_fastLogin.end() ? std::vector<uint8_t>{} : found->second;
}

void ImServer::onConnected() {
    std::lock_guard lock(m_mutex);
    ++m_connected;
}

void ImServer::onClosed(int connection) {
    m_users.remove(connection);
    {
        std::lock_guard lock(m_mutex);
        --m_open;
    }
    m_openChanged.notify_all();
}

void ImServer::record(const ReceivedFrame& frame) {
    if (m_options.recordFrames) frames.add(frame);
}

int ImServer::openCount() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool ImServer::waitForOpenAtMost(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_openChanged.wait_for(lock, timeout, [&] { return m_open <= n; });
}

std::size_t ImServer::trackedCount() const {
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

int ImServer::acceptErrorCount() const {
    return m_acceptErrors.load();
}

int ImServer::acceptedCount() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int ImServer::connectedCount() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

int ImServer::onEachConnection(std::function<bool(ImServerConnection&)> f) {
    if (m_io.stopped()) return 0;
    std::vector<std::shared_ptr<ImServerConnection>> live;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& weak : m_connections)
            if (auto connection = weak.lock()) live.push_back(std::move(connection));
    }
    // Everything the posted calls touch is theirs: a call that runs after the
    // wait gave up finds its tally and its function alive.
    struct Tally {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t pending = 0;
        int count = 0;
    };
    auto tally = std::make_shared<Tally>();
    auto call = std::make_shared<const std::function<bool(ImServerConnection&)>>(std::move(f));
    tally->pending = live.size();
    for (auto& connection : live) {
        auto executor = connection->executor();
        boost::asio::post(executor, [tally, call, connection = std::move(connection)] {
            const bool counted = (*call)(*connection);
            {
                std::lock_guard lock(tally->mutex);
                tally->count += counted ? 1 : 0;
                --tally->pending;
            }
            tally->done.notify_all();
        });
    }
    std::unique_lock lock(tally->mutex);
    tally->done.wait_for(lock, m_options.pushWait, [&] { return tally->pending == 0; });
    return tally->pending == 0 ? tally->count : 0;
}

int ImServer::push(const std::string& packet, const kocore::IMV1Frame::DataOptions& options) {
    return onEachConnection(
        [packet, options](ImServerConnection& connection) { return connection.sendPacket(packet, options); });
}

bool ImServer::sendTo(int connection, const std::string& packet,
                      const kocore::IMV1Frame::DataOptions& options) {
    if (m_io.stopped()) return false;
    std::shared_ptr<ImServerConnection> target;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& weak : m_connections) {
            auto live = weak.lock();
            if (live && live->id() == connection) {
                target = std::move(live);
                break;
            }
        }
    }
    if (!target) return false;
    auto executor = target->executor();
    boost::asio::post(executor,
                      [target = std::move(target), packet, options] { target->sendPacket(packet, options); });
    return true;
}

int ImServer::sendToUser(const std::string& uid, const std::string& packet, int exceptConnection,
                         const kocore::IMV1Frame::DataOptions& options) {
    int count = 0;
    for (const auto& entry : m_users.connectionsOf(uid))
        if (entry.connection != exceptConnection && sendTo(entry.connection, packet, options)) ++count;
    return count;
}

void ImServer::dropConnections() {
    onEachConnection([](ImServerConnection& connection) {
        connection.close();
        return true;
    });
}

}  // namespace ko::imserver
