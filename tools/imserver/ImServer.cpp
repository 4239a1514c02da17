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
    : m_keys(std::move(keys)), m_guard(boost::asio::make_work_guard(m_io)), m_acceptor(m_io) {}

ImServer::~ImServer() {
    stop();
}

int ImServer::start(int port) {
    boost::system::error_code error;
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                 static_cast<unsigned short>(port));
    m_acceptor.open(endpoint.protocol(), error);
    if (!error) m_acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) m_acceptor.bind(endpoint, error);
    if (!error) m_acceptor.listen(64, error);
    if (error) return 0;
    m_port = m_acceptor.local_endpoint().port();
    accept();
    m_thread = std::thread([this] { m_io.run(); });
    return m_port;
}

void ImServer::stop() {
    if (!m_thread.joinable()) return;
    boost::asio::post(m_io, [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
    });
    dropConnections();
    m_guard.reset();
    m_io.stop();
    m_thread.join();
}

void ImServer::accept() {
    m_acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        if (error) return;  // closed by stop()
        std::shared_ptr<ImServerConnection> connection;
        {
            std::lock_guard lock(m_mutex);
            connection = std::make_shared<ImServerConnection>(*this, std::move(socket), ++m_accepted);
            m_connections.push_back(connection);
        }
        connection->start();
        accept();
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

ImServer::Responder ImServer::responderFor(const std::string& word) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_responders.find(word);
    return found == m_responders.end() ? Responder{} : found->second;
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
