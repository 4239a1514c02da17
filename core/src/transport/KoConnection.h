// KoConnection: one outgoing TCP connection on an asio io_context, with
// connect, read and write time-outs, reporting to one IConnectionCallback.
//
//   new ──init──> ready ──connectToHost──> connecting ──0──> connected
//                   ^                        │ 100 (closed) / 101, 102 (socket kept)
//                   │                        v                  │ 201 202 301 302
//                   └────────init──────── closed <──────────────┘ disconnectFromHost
//   any state ──deInit──> de-initialised ──init──> ready
//
// | transition         | performed by                                                |
// |--------------------|-------------------------------------------------------------|
// | ready              | init                                                        |
// | connecting         | connectToHost                                               |
// | connected / failed | handleConnectDone (0, 101, 102), handleConnectTimeout (100) |
// | closed             | closesocket: disconnectFromHost, a time-out, 202, 302       |
// | de-initialised     | deInit, destructor                                          |
//
// Thread affinity: the thread that runs its io_context; sendData and
// asyncReadWithTimeout are safe from any thread (sendData writes under the
// send lock or posts, asyncReadWithTimeout posts).
#pragma once

#include "transport/IConnection.h"
#include "transport/IConnectionCallback.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kocore {

// Lives on the thread that runs its io_context: init, connectToHost,
// disconnectFromHost, deInit and every handler and report run there; sendData
// (which writes straight to an idle socket under the send lock, or queues and
// posts) and asyncReadWithTimeout (which posts) are safe from any thread.
// Always owned by a shared_ptr; a pending connect, read or write keeps it
// alive, a pending timer does not.
class KoConnection final : public IConnection, public std::enable_shared_from_this<KoConnection> {
public:
    // Bytes that may wait in the send queue (packet being written included);
    // sendData refuses a packet that would pass it.
    static constexpr int64_t kMaxQueuedBytes = 16 * 1024 * 1024;

    explicit KoConnection(boost::asio::io_context& io);
    // With an owner: the connection keeps only a weak reference, and once the
    // owner is gone every handler and send stands down without a report.
    KoConnection(boost::asio::io_context& io, const std::shared_ptr<IConnectionCallback>& owner);
    ~KoConnection() override;

    KoConnection(const KoConnection&) = delete;
    KoConnection& operator=(const KoConnection&) = delete;

    // The listener is not owned; set it after init (a re-init clears it).
    void setListener(IConnectionCallback* listener) { m_listener = listener; }
    IConnectionCallback* listener() const { return m_listener; }

    // How long one second of the interface's time-outs lasts; 1 s unless a
    // test shortens every time-out at once.
    void setSecondLength(std::chrono::milliseconds length) { m_secondLength = length; }

    void connectToHost() override;
    void disconnectFromHost() override;
    bool sendData(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, int ignored) override;
    void init(std::string ip, int port, int type, int order, int connectTimeoutSec, int ignored) override;
    void deInit() override;
    std::string ip() const override { return m_ip; }
    int port() const override { return m_port; }
    int type() const override { return m_type; }
    int order() const { return m_order; }
    void asyncReadWithTimeout(unsigned long timeoutSec, int startRead) override;

    bool isConnected() const { return m_connected; }
    bool isClosed() const { return m_closed; }
    bool isDeInit() const { return m_deInit; }

private:
    using Socket = boost::asio::ip::tcp::socket;
    using SocketPtr = std::shared_ptr<Socket>;
    using ErrorCode = boost::system::error_code;

    // One queued send: the adopted bytes and their write time-out; `sent`
    // bytes of it already went out directly.
    struct KoConnectionPacket {
        std::unique_ptr<char[]> data;
        int size = 0;
        int writeTimeoutSec = 0;
        int ignored = 0;
        int sent = 0;
    };
    using PacketPtr = std::shared_ptr<KoConnectionPacket>;

    // A timer whose expiry counts only for the arming it belongs to: a wait
    // that completed before a cancel still carries an old generation.
    struct Deadline {
        explicit Deadline(boost::asio::io_context& io) : timer(io) {}
        boost::asio::steady_timer timer;
        uint64_t generation = 0;
        bool armed = false;  // a wait may be pending: only then is a cancel needed
    };
    using TimeoutHandler = void (KoConnection::*)(uint64_t, const ErrorCode&);

    void closesocket();
    void arm(Deadline& deadline, int seconds, TimeoutHandler handler);
    static void disarm(Deadline& deadline);
    bool isOwnerGone() const;
    bool isStale(const SocketPtr& socket) const { return !socket || socket != m_socket; }
    template <class Call>
    void report(Call&& call);
    void releasePacket(PacketPtr& packet);

    bool writeDirectly(KoConnectionPacket& packet);
    void maybeDequeueWrite();
    void doWriteData(std::vector<PacketPtr> burst);
    void handleWriteDone(const SocketPtr& socket, const ErrorCode& error, std::size_t bytes);
    void releaseQueue();
    void writeTimeoutHandler(uint64_t generation, const ErrorCode& error);

    void doReadWithTimeout(int timeoutSec, int startRead);
    void handleReadDone(const SocketPtr& socket, const ErrorCode& error, std::size_t bytes);
    void readTimeoutHandler(uint64_t generation, const ErrorCode& error);

    void handleConnectDone(const SocketPtr& socket, const ErrorCode& error);
    void handleConnectTimeout(uint64_t generation, const ErrorCode& error);

    boost::asio::io_context& m_io;
    std::string m_ip;
    int m_port = 0;
    int m_type = 0;
    int m_order = 0;
    int m_connectTimeoutSec = 0;
    std::chrono::milliseconds m_secondLength{1000};

    SocketPtr m_socket;  // null until init and after closesocket
    Deadline m_writeTimer;
    Deadline m_readTimer;
    Deadline m_connectTimer;

    // Read from other threads by sendData.
    std::atomic<bool> m_closed{true};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_deInit{true};
    std::atomic<bool> m_hasSocket{false};
    std::atomic<int64_t> m_queuedBytes{0};

    bool m_readPending = false;  // one read into m_buffer at a time

    // Sending. A caller writes its packet straight to the socket when nothing
    // is queued or being written; otherwise, or when the socket takes only
    // part of it, the packet queues and the I/O thread writes every queued
    // packet in one gathered write. The lock keeps a close from releasing the
    // descriptor under a caller's write.
    std::mutex m_sendLock;
    std::deque<PacketPtr> m_sendQueue;  // under m_sendLock
    bool m_writeBusy = false;           // under m_sendLock: a gathered write is posted or in flight
    int m_directFd = -1;                // under m_sendLock: the connected socket's descriptor, or -1
    std::vector<PacketPtr> m_writing;   // I/O thread: the burst whose write is in flight

    IConnectionCallback* m_listener = nullptr;
    std::weak_ptr<IConnectionCallback> m_owner;
    bool m_hasOwner = false;

    // Receive buffer handed to onServerData: a read takes whatever the socket
    // has, up to this much.
    static constexpr std::size_t kReadSize = 64 * 1024;
    std::vector<char> m_buffer = std::vector<char>(kReadSize);
};

}  // namespace kocore
