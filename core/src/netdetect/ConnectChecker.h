// ConnectChecker: tries one TCP connection to a host and port and reports
// whether it was established; ConnectionListener is its connection's listener.
//
// Thread affinity: the thread that calls checkConnect, which runs the checker's
// own io service; nothing is shared.
#pragma once

#include "transport/IConnectionCallback.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace kocore {
class KoConnection;
}

namespace kocore::netchecker {

// Hears the checker's connection; lives on the stack of checkConnect and runs
// on the thread that called it.
class ConnectionListener final : public IConnectionCallback {
public:
    ConnectionListener(bool* connected, std::string* peer) : m_connected(connected), m_peer(peer) {}

    void socketConnect(IConnection* connection, int result, int order) override;
    void socketError(IConnection* connection, int result, int order,
                     const boost::system::error_code& error) override;
    void onServerData(IConnection* connection, char* data, int length, int order) override;

private:
    bool* m_connected;
    std::string* m_peer;
};

// One check on the thread that calls checkConnect, with a private io service
// that only that thread runs. Always owned by a shared_ptr.
class ConnectChecker : public std::enable_shared_from_this<ConnectChecker> {
public:
    ConnectChecker() = default;
    ~ConnectChecker();
    ConnectChecker(const ConnectChecker&) = delete;
    ConnectChecker& operator=(const ConnectChecker&) = delete;

    // A fresh connection on the checker's io service (de-initialising first).
    void init();
    // Drops the connection; nothing when already de-initialised.
    void deInit();
    // Connects to host:port within timeoutMs (whole seconds; a positive value
    // below one second counts as one, 0 or less leaves the system's limit) and
    // disconnects at once. True when the connection was established; `peer`
    // receives the address the connection reports.
    bool checkConnect(const std::string& host, int port, int timeoutMs, std::string& peer);

    // How long one second of the connect time-out lasts (tests shorten it).
    void setSecondLength(std::chrono::milliseconds length) { m_secondLength = length; }

private:
    boost::asio::io_context m_io;
    bool m_connected = false;
    std::shared_ptr<KoConnection> m_connection;
    bool m_deInit = true;
    std::chrono::milliseconds m_secondLength{1000};
};

}  // namespace kocore::netchecker
