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
//
// Load: connections run on a small pool of I/O threads, each connection's
// handlers serialised on a strand of its own; the per-connection RSA keys of
// S2 come ready from a LinkKeyPool; frame buffers are taken on demand and
// given back between frames. An accept error (out of descriptors, say) is
// logged and accepting resumes after a short back-off; connections over the
// cap are closed as they are accepted, and a connection that sends nothing
// for the idle time-out is closed.
#pragma once

#include "ImServerScript.h"
#include "LinkKeyPool.h"
#include "RecordLog.h"
#include "RsaHandshakeServer.h"
#include "UserDirectory.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ko::imserver {

class ImServerConnection;

// How the server holds up under load; the defaults suit the in-process tests.
struct ImServerOptions {
    int ioThreads = 1;                  // threads that run the connections
    std::size_t maxConnections = 4096;  // open at once; more are closed as they are accepted
    // A connection that sends nothing for this long is closed; 0: never.
    std::chrono::milliseconds idleTimeout{std::chrono::minutes(10)};
    bool recordFrames = true;   // keep every received frame in `frames` (tests read it)
    std::size_t readyKeys = 2;  // per-connection RSA keys kept ready
    // After an accept error, the first wait before accepting again; doubled
    // on each further error up to maxAcceptRetry.
    std::chrono::milliseconds acceptRetry{50};
    std::chrono::milliseconds maxAcceptRetry{1000};
    // How long push() and dropConnections() wait for the connections' strands.
    std::chrono::milliseconds pushWait{10000};
    // Where the server's own log lines go (accept errors); unset: standard error.
    std::function<void(const std::string&)> log = {};
};

// Every public member is safe from any thread; responders run on an I/O
// thread, on their connection's strand, and must not wait for the test thread.
class ImServer {
public:
    // Answers one data packet; runs on the connection's strand.
    using Responder = std::function<void(ImServerConnection&, const ReceivedFrame&)>;

    explicit ImServer(kotest::RsaHandshakeServer keys, ImServerOptions options = {});
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port) and returns the port, or 0
    // when the port cannot be bound.
    int start(int port = 0);
    // Listens on one more port (before or after start), for clients that race
    // several; returns the port, or 0 when it cannot be bound.
    int listen(int port = 0, const ListenScript& script = {});
    // Closes every connection and stops the I/O threads.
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
    // Sends `packet` as a data frame on one connection without waiting (safe
    // from a responder): false when no open connection has that id. The frame
    // goes out on the connection's strand, after what it already queued.
    bool sendTo(int connection, const std::string& packet,
                const kocore::IMV1Frame::DataOptions& options = {});
    // sendTo on every logged-in connection of `uid` but `exceptConnection`;
    // returns how many were asked.
    int sendToUser(const std::string& uid, const std::string& packet, int exceptConnection = -1,
                   const kocore::IMV1Frame::DataOptions& options = {});
    // Which connection is which user and device (filled by the login responder).
    UserDirectory& users() { return m_users; }

    // Every frame received, in order of arrival (empty unless the options'
    // recordFrames is set).
    kotest::RecordLog<ReceivedFrame> frames;
    int acceptedCount() const;
    int connectedCount() const;        // connections past their handshake
    int openCount() const;             // connections accepted and not yet closed
    std::size_t trackedCount() const;  // entries of the connection table
    int acceptErrorCount() const;      // accept errors met so far
    // Waits until at most `n` connections are open; false when none came in time.
    bool waitForOpenAtMost(int n, std::chrono::milliseconds timeout) const;

    // For connections: what they share with the server.
    kotest::RsaHandshakeServer keys() const { return m_keys; }
    const ImServerOptions& options() const { return m_options; }
    LinkKeyPool& linkKeys() { return m_linkKeys; }
    Responder responderFor(const std::string& word) const;  // the fallback when none
    void onConnected();
    void onClosed(int connection);  // a connection closed its socket
    void record(const ReceivedFrame& frame);

private:
    struct Listener;
    void accept(Listener& listener);
    void log(const std::string& line) const;
    // Runs f on every live connection's strand and waits (10 s at most) for
    // them; returns how many returned true.
    int onEachConnection(std::function<bool(ImServerConnection&)> f);

    kotest::RsaHandshakeServer m_keys;
    const ImServerOptions m_options;
    LinkKeyPool m_linkKeys;
    UserDirectory m_users;
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_port{0};
    std::atomic<int> m_acceptErrors{0};

    mutable std::mutex m_mutex;  // guards the members below
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::map<int, ListenScript> m_listenScripts;
    HandshakeScript m_script;
    std::map<std::string, Responder> m_responders;
    Responder m_fallback;
    std::map<std::string, std::vector<uint8_t>> m_fastLogin;
    std::vector<std::weak_ptr<ImServerConnection>> m_connections;  // pruned of closed ones
    std::size_t m_pruneAt = 64;  // the table's size that triggers the next pruning
    mutable std::condition_variable m_openChanged;
    int m_open = 0;  // connections accepted and not yet closed
    int m_accepted = 0;
    int m_connected = 0;  // connections that finished a handshake, ever
};

}  // namespace ko::imserver
