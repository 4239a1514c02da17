// The loopback IM server: acceptor, shared script and tables. Connections do
// the protocol work (ImServerConnection.cpp); this file owns their thread and
// what tests set and read from theirs.
#include "ImServer.h"

#include "ImServerConnection.h"

#include <boost/asio/post.hpp>

#include <future>

namespace ko::imserver {

using boost::asio::ip::tcp;

ImServer::ImServer(kotest::RsaHandshakeServer keys)
    : m_keys(std::move(keys)), m_guard(boost::asio::make_work_guard(m_io)) {}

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
    auto acceptor = std::make_unique<tcp::acceptor>(m_io);
    acceptor->open(endpoint.protocol(), error);
    if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(64, error);
    if (error) return 0;
    const int bound = acceptor->local_endpoint().port();
    tcp::acceptor& listening = *acceptor;
    {
        std::lock_guard lock(m_mutex);
        m_acceptors.push_back(std::move(acceptor));
        m_listenScripts[bound] = script;
        if (!m_thread.joinable()) m_thread = std::thread([this] { m_io.run(); });
    }
    int none = 0;
    m_port.compare_exchange_strong(none, bound);
    boost::asio::post(m_io, [this, &listening, bound] { accept(listening, bound); });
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
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) return;
    }
    boost::asio::post(m_io, [this] {
        std::lock_guard lock(m_mutex);
        boost::system::error_code ignored;
        for (const auto& acceptor : m_acceptors) acceptor->close(ignored);
    });
    dropConnections();
    m_guard.reset();
    m_io.stop();
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_thread);
    }
    thread.join();
}

void ImServer::accept(tcp::acceptor& acceptor, int port) {
    acceptor.async_accept([this, &acceptor, port](const boost::system::error_code& error, tcp::socket socket) {
        if (error) return;  // closed by stop()
        const ListenScript script = listenScript(port);
        std::shared_ptr<ImServerConnection> connection;
        {
            std::lock_guard lock(m_mutex);
            ++m_accepted;
            if (!script.refuse) {
                connection = std::make_shared<ImServerConnection>(*this, std::move(socket), m_accepted, script);
                m_connections.push_back(connection);
            }
        }
        if (connection) {
            connection->start();
        } else {
            boost::system::error_code ignored;
            socket.close(ignored);  // refused: the client sees the close at once
        }
        accept(acceptor, port);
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

int ImServer::acceptedCount() const {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int ImServer::connectedCount() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

// Runs f on the I/O thread with every live connection and waits for it; runs
// nothing once the server stopped.
template <class F>
static int onEachConnection(boost::asio::io_context& io, std::vector<std::weak_ptr<ImServerConnection>> all,
                            F f) {
    if (io.stopped()) return 0;
    std::promise<int> done;
    auto result = done.get_future();
    boost::asio::post(io, [&] {
        int n = 0;
        for (const auto& weak : all)
            if (auto connection = weak.lock()) n += f(*connection) ? 1 : 0;
        done.set_value(n);
    });
    return result.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? result.get() : 0;
}

int ImServer::push(const std::string& packet, const kocore::IMV1Frame::DataOptions& options) {
    std::vector<std::weak_ptr<ImServerConnection>> all;
    {
        std::lock_guard lock(m_mutex);
        all = m_connections;
    }
    return onEachConnection(
        m_io, all, [&](ImServerConnection& connection) { return connection.sendPacket(packet, options); });
}

void ImServer::dropConnections() {
    std::vector<std::weak_ptr<ImServerConnection>> all;
    {
        std::lock_guard lock(m_mutex);
        all = m_connections;
    }
    onEachConnection(m_io, all, [](ImServerConnection& connection) {
        connection.close();
        return true;
    });
}

}  // namespace ko::imserver
