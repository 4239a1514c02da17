// The TCP check of network detection: connect, note the outcome, disconnect.
// No byte is exchanged. The check runs the checker's own io service on the
// calling thread until the connect completes or its time-out closes it.
//
// A connect time-out under one second would reach the connection as 0 whole
// seconds, which arms no timer at all and leaves the check to the system's
// limit of minutes; it is raised to one second instead.
#include "netdetect/ConnectChecker.h"

#include "transport/IpItem.h"
#include "transport/KoConnection.h"
#include "util/KoCoreLog.h"
#include "util/KoTick.h"

namespace kocore::netchecker {
namespace {

constexpr int kOrder = 1;

int connectTimeoutSeconds(int timeoutMs) {
    if (timeoutMs <= 0) return 0;
    return timeoutMs < 1000 ? 1 : timeoutMs / 1000;
}

}  // namespace

void ConnectionListener::socketConnect(IConnection* connection, int result, int) {
    PrintLogD("socketConnect who: %s result:%d", connection->ip().c_str(), result);
    *m_peer = connection->ip();
    *m_connected = result == kConnectionConnected;
    connection->disconnectFromHost();
}

void ConnectionListener::socketError(IConnection* connection, int result, int,
                                     const boost::system::error_code& error) {
    PrintLogD("socketError who: %s result: %d error: %s", connection->ip().c_str(), result,
              error ? error.message().c_str() : "");
}

void ConnectionListener::onServerData(IConnection*, char* data, int length, int) {
    PrintLogD("onServerData len: %d buf: %.*s", length, length > 0 ? length : 0, data ? data : "");
}

ConnectChecker::~ConnectChecker() {
    if (!m_deInit) deInit();
}

void ConnectChecker::init() {
    if (!m_deInit) deInit();
    m_connection = std::make_shared<KoConnection>(m_io);
    m_connection->setSecondLength(m_secondLength);
    m_deInit = false;
}

void ConnectChecker::deInit() {
    if (m_deInit) return;
    if (m_connection) m_connection->deInit();
    m_connection.reset();
    m_deInit = true;
}

bool ConnectChecker::checkConnect(const std::string& host, int port, int timeoutMs, std::string& peer) {
    if (!m_connection) return false;
    ConnectionListener listener(&m_connected, &peer);
    m_connection->init(host, port, IpItem::kFixed, kOrder, connectTimeoutSeconds(timeoutMs), 1);
    m_connection->setListener(&listener);
    PrintLogD("SocketTimer Start connect :%lld", static_cast<long long>(koutils::getCurrentTick()));
    m_connection->connectToHost();
    m_io.restart();
    m_io.run();
    m_connection->setListener(nullptr);
    return m_connected;
}

}  // namespace kocore::netchecker
