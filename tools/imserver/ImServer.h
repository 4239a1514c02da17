// ImServer: the loopback IM server that the core's end-to-end tests talk to.
// It accepts TCP connections on 127.0.0.1 (on as many ports as asked, each
// with its listening script), plays the server's half of the link handshake
// with the key pairs it is given, answers fast logins from its table of
// session ids, opens and records every frame, lets responders answer data
// packets by command word, and pushes packets on request.
//
// Each command word has one small responder, installed with setResponder:
// LoginResponders takes "security" and "login", and requestAcknowledger() as
// the fallback answers any other request with code 200. ServerPackets writes
// the packets responders and pushes send.
#pragma once

#include "ImServerScript.h"
#include "RecordLog.h"
#include "RsaHandshakeServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ko::imserver {

class ImServerConnection;

// Runs every connection on an I/O thread of its own. Every public member is
// safe from any thread; responders run on the I/O thread and must not wait
// for the test thread.
class ImServer {
public:
    // Answers one data packet; runs on the I/O thread.
    using Responder = std::function<void(ImServerConnection&, const ReceivedFrame&)>;

    explicit ImServer(kotest::RsaHandshakeServer keys);
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port) and returns the port, or 0
    // when the port cannot be bound.
    int start(int port = 0);
    // Listens on one more port (before or after start), for clients that race
    // several; returns the port, or 0 when it cannot be bound.
    int listen(int port = 0, const ListenScript& script = {});
    // Closes every connection and stops the I/O thread.
    void stop();
    int port() const { return m_port; }  // the first port
    std::vector<int> ports() const;

    // What the port does with the connections it accepts from now on.
    void setListenScript(int port, const ListenScript& script);
    ListenScript listenScript(int port) const;

    void setScript(const HandshakeScript& script);
    HandshakeScript script() const;
    // The responder for packets whose first word is `word` (replaces any earlier one).
    void setResponder(const std::string& word, Responder responder);
    // The responder for data packets whose word has none (empty: they go unanswered).
    void setFallbackResponder(Responder responder);
    // Makes `sessionId` known for fast login with the AES `key` of its link.
    void addFastLoginSession(const std::string& sessionId, std::vector<uint8_t> key);
    // The key of a known session id; empty when unknown.
    std::vector<uint8_t> fastLoginKey(const std::string& sessionId) const;

    // Sends `packet` as a data frame on every connection past its handshake;
    // returns how many got it. Waits for the I/O thread: not from a responder
    // (which has its connection's sendPacket).
    int push(const std::string& packet, const kocore::IMV1Frame::DataOptions& options = {});
    // Closes every open connection.
    void dropConnections();

    // Every frame received, in order of arrival.
    kotest::RecordLog<ReceivedFrame> frames;
    int acceptedCount() const;
    int connectedCount() const;  // connections past their handshake

    // For connections: what they share with the server.
    kotest::RsaHandshakeServer keys() const { return m_keys; }
    boost::asio::io_context& io() { return m_io; }
    Responder responderFor(const std::string& word) const;  // the fallback when none
    void onConnected();

private:
    void accept(boost::asio::ip::tcp::acceptor& acceptor, int port);

    kotest::RsaHandshakeServer m_keys;
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::thread m_thread;
    std::atomic<int> m_port{0};

    mutable std::mutex m_mutex;  // guards the members below
    std::vector<std::unique_ptr<boost::asio::ip::tcp::acceptor>> m_acceptors;
    std::map<int, ListenScript> m_listenScripts;
    HandshakeScript m_script;
    std::map<std::string, Responder> m_responders;
    Responder m_fallback;
    std::map<std::string, std::vector<uint8_t>> m_fastLogin;
    std::vector<std::weak_ptr<ImServerConnection>> m_connections;
    int m_accepted = 0;
    int m_connected = 0;  // connections that finished a handshake, ever
};

}  // namespace ko::imserver
