// One outgoing TCP connection of the IM core. It connects with a time-out,
// writes packets in the order they were handed over (straight from the
// caller's thread while the socket is idle, else queued and written together
// with one write time-out per burst), reads as much as the socket has (up to
// 64 KiB) with an optional read time-out, and reports each outcome to its
// listener.
//
// Guarantees: every failure of a connection attempt reaches the listener at
// most once and nothing is reported after deInit. Each asynchronous operation
// remembers the socket it was started on, and a completion whose socket has
// since been closed or replaced is stale and ignored; each timer arming has a
// generation, so an expiry that was already queued when its timer was
// cancelled is ignored too. Both make "the close aborts the pending operation"
// hold even when that operation had already completed.
//
// Received bytes are not copied (the listener gets a pointer into the buffer,
// and the next read starts after it returns); sent bytes are adopted, never
// copied. A direct write never blocks: what the socket does not take at once
// goes the asynchronous way, and so does a failure, which the I/O thread then
// meets and reports as a write failure.
#include "transport/KoConnection.h"

#include "util/KoCoreLog.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace kocore {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

KoConnection::KoConnection(asio::io_context& io)
    : m_io(io), m_writeTimer(io), m_readTimer(io), m_connectTimer(io) {}

KoConnection::KoConnection(asio::io_context& io, const std::shared_ptr<IConnectionCallback>& owner)
    : KoConnection(io) {
    m_owner = owner;
    m_hasOwner = true;
}

KoConnection::~KoConnection() {
    if (!m_deInit) deInit();
}

void KoConnection::init(std::string ip, int port, int type, int order, int connectTimeoutSec, int) {
    if (!m_deInit) deInit();
    m_ip = std::move(ip);
    m_port = port;
    m_type = type;
    m_order = order;
    m_connectTimeoutSec = connectTimeoutSec;
    for (auto& packet : m_writing) releasePacket(packet);
    m_writing.clear();
    closesocket();
    m_socket = std::make_shared<Socket>(m_io);
    m_hasSocket = true;
    m_deInit = false;
    m_connected = false;
}

void KoConnection::deInit() {
    m_listener = nullptr;
    if (m_deInit) return;
    for (auto& packet : m_writing) releasePacket(packet);
    m_writing.clear();
    disarm(m_writeTimer);
    disarm(m_readTimer);
    disarm(m_connectTimer);
    releaseQueue();
    closesocket();
    m_deInit = true;
}

void KoConnection::releaseQueue() {
    std::lock_guard lock(m_sendLock);
    for (auto& packet : m_sendQueue) releasePacket(packet);
    m_sendQueue.clear();
    m_writeBusy = false;
}

void KoConnection::connectToHost() {
    for (auto& packet : m_writing) releasePacket(packet);
    m_writing.clear();
    PrintLogI("connect to server is triggered with ip:%s,port:%d,ipType:%d,order:%d", m_ip.c_str(), m_port,
              m_type, m_order);
    // Callers pass address literals; they need no lookup (and must not depend
    // on which address families the host has configured). Anything else is
    // resolved synchronously, and a failed lookup leaves no endpoint, so the
    // connect itself fails with 102. An empty text is no address at all (the
    // system lookup would turn it into the local host).
    tcp::resolver::results_type endpoints;
    ErrorCode error;
    const auto address = asio::ip::make_address(m_ip, error);
    if (!error) {
        endpoints = tcp::resolver::results_type::create(tcp::endpoint(address, static_cast<uint16_t>(m_port)),
                                                        m_ip, std::to_string(m_port));
    } else if (!m_ip.empty()) {
        tcp::resolver resolver(m_io);
        endpoints = resolver.resolve(m_ip, std::to_string(m_port), error);
    }
    m_closed = false;
    m_connected = false;
    if (!m_socket || m_deInit) return;

    auto self = shared_from_this();
    SocketPtr socket = m_socket;
    asio::async_connect(*socket, endpoints, [self, socket](const ErrorCode& ec, const tcp::endpoint&) {
        self->handleConnectDone(socket, ec);
    });
    arm(m_connectTimer, m_connectTimeoutSec, &KoConnection::handleConnectTimeout);
}

void KoConnection::disconnectFromHost() {
    PrintLogI("KoConnection::disconnectFromHost(), ip:%s, port:%d, ipType:%d, order:%d", m_ip.c_str(), m_port,
              m_type, m_order);
    closesocket();
}

void KoConnection::closesocket() {
    {
        std::lock_guard lock(m_sendLock);  // no caller is writing to the descriptor below
        m_directFd = -1;
        m_writeBusy = false;
    }
    if (m_socket) {
        ErrorCode ignored;
        m_socket->shutdown(tcp::socket::shutdown_both, ignored);
        m_socket->close(ignored);
        m_socket.reset();
    }
    m_hasSocket = false;
    m_readPending = false;
    disarm(m_writeTimer);
    disarm(m_readTimer);
    disarm(m_connectTimer);
    m_connected = false;
    m_closed = true;
}

bool KoConnection::sendData(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, int ignored) {
    if (size > kConnectionMaxPacket) {
        PrintLogI("KoConnection::sendData(), Discarding huge packets!!!,size=%d", size);
        return false;
    }
    if (!data || size < 0 || !m_hasSocket || !m_connected || m_deInit) return false;
    if (m_hasOwner && m_owner.expired()) return false;
    if (m_queuedBytes.fetch_add(size) + size > kMaxQueuedBytes) {
        m_queuedBytes -= size;
        PrintLogW("KoConnection::sendData(), send queue full, size=%d", size);
        return false;
    }
    PrintLogI("KoConnection::sendData ");
    auto packet = std::make_shared<KoConnectionPacket>();
    packet->data = std::move(data);
    packet->size = size;
    packet->writeTimeoutSec = writeTimeoutSec;
    packet->ignored = ignored;
    {
        std::lock_guard lock(m_sendLock);
        // Straight out when nothing is ahead of it; the lock orders this
        // against every other sender and against a close.
        if (!m_writeBusy && m_sendQueue.empty() && m_directFd >= 0 && writeDirectly(*packet)) {
            releasePacket(packet);
            return true;
        }
        m_sendQueue.push_back(std::move(packet));
        if (m_writeBusy) return true;  // the write in flight takes it along when it ends
        m_writeBusy = true;
    }
    asio::post(m_io, [self = shared_from_this()] { self->maybeDequeueWrite(); });
    return true;
}

// Under m_sendLock. True when the socket took the whole packet; otherwise
// packet.sent says how much of it went out.
bool KoConnection::writeDirectly(KoConnectionPacket& packet) {
    const ssize_t n = ::send(m_directFd, packet.data.get(), static_cast<std::size_t>(packet.size),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == packet.size) {
        PrintLogI("\nhandleWriteDone, wirte bytes:%d", packet.size);
        return true;
    }
    packet.sent = n > 0 ? static_cast<int>(n) : 0;
    return false;
}

void KoConnection::asyncReadWithTimeout(unsigned long timeoutSec, int startRead) {
    // (unsigned long)-1, the "no time-out" of the read loop, converts back to -1.
    const int seconds = static_cast<int>(timeoutSec);
    asio::post(m_io, [self = shared_from_this(), seconds, startRead] {
        self->doReadWithTimeout(seconds, startRead);
    });
}

void KoConnection::arm(Deadline& deadline, int seconds, TimeoutHandler handler) {
    if (seconds <= 0) return;
    const uint64_t generation = ++deadline.generation;
    deadline.armed = true;
    deadline.timer.expires_after(m_secondLength * seconds);
    deadline.timer.async_wait([weak = weak_from_this(), generation, handler](const ErrorCode& error) {
        if (auto self = weak.lock()) ((*self).*handler)(generation, error);
    });
}

void KoConnection::disarm(Deadline& deadline) {
    ++deadline.generation;
    if (!deadline.armed) return;
    deadline.armed = false;
    deadline.timer.cancel();
}

bool KoConnection::isOwnerGone() const {
    return m_hasOwner && m_owner.expired();
}

template <class Call>
void KoConnection::report(Call&& call) {
    if (!m_listener || m_deInit) return;
    std::shared_ptr<IConnectionCallback> owner;  // held for the call: the owner cannot vanish inside it
    if (m_hasOwner && !(owner = m_owner.lock())) return;
    call(m_listener);
}

void KoConnection::releasePacket(PacketPtr& packet) {
    m_queuedBytes -= packet->size;
    packet.reset();
}

// ---- sending ----

// I/O thread: writes everything queued so far in one gathered write.
void KoConnection::maybeDequeueWrite() {
    std::vector<PacketPtr> burst;
    {
        std::lock_guard lock(m_sendLock);
        if (m_deInit || isOwnerGone() || !m_writing.empty()) return;
        if (m_sendQueue.empty() || !m_connected || !m_socket) {
            // Queued packets stay queued on a connection that is down.
            m_writeBusy = false;
            return;
        }
        burst.assign(std::make_move_iterator(m_sendQueue.begin()),
                     std::make_move_iterator(m_sendQueue.end()));
        m_sendQueue.clear();
        m_writeBusy = true;
    }
    doWriteData(std::move(burst));
}

void KoConnection::doWriteData(std::vector<PacketPtr> burst) {
    int timeoutSec = 0;
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(burst.size());
    for (const PacketPtr& packet : burst) {
        timeoutSec = std::max(timeoutSec, packet->writeTimeoutSec);
        buffers.emplace_back(packet->data.get() + packet->sent,
                             static_cast<std::size_t>(packet->size - packet->sent));
    }
    m_writing = std::move(burst);
    arm(m_writeTimer, timeoutSec, &KoConnection::writeTimeoutHandler);
    SocketPtr socket = m_socket;
    // The connection holds the burst until the handler runs, and every path
    // that releases it (deInit, init, connectToHost) closes the socket first,
    // so the bytes outlive the write.
    asio::async_write(
        *socket, buffers,
        [self = shared_from_this(), socket, keep = m_writing](const ErrorCode& ec, std::size_t bytes) {
            self->handleWriteDone(socket, ec, bytes);
        });
}

void KoConnection::handleWriteDone(const SocketPtr& socket, const ErrorCode& error, std::size_t bytes) {
    if (isStale(socket) || m_deInit || isOwnerGone()) return;
    if (error) {
        PrintLogE("handle write data with:%s", error.message().c_str());
    } else {
        PrintLogI("\nhandleWriteDone, wirte bytes:%d", static_cast<int>(bytes));
    }
    disarm(m_writeTimer);
    for (auto& packet : m_writing) releasePacket(packet);
    m_writing.clear();
    if (error == asio::error::operation_aborted) {
        PrintLogI("\nhandleWriteDone: aborted");
        m_connected = false;
    } else if (error) {
        PrintLogI("\nhandleWriteDone: %s, bytes_transferred=%d", error.message().c_str(),
                  static_cast<int>(bytes));
        if (m_closed || m_deInit) return;
        closesocket();
        report([&](IConnectionCallback* l) { l->socketError(this, kConnectionWriteFailed, m_order, error); });
    } else {
        maybeDequeueWrite();
    }
}

void KoConnection::writeTimeoutHandler(uint64_t generation, const ErrorCode& error) {
    if (error == asio::error::operation_aborted || generation != m_writeTimer.generation) return;
    if (m_deInit || m_closed) return;
    PrintLogW("\nwrite data timer timeout, ip:%s, port:%d", m_ip.c_str(), m_port);
    closesocket();
    report([&](IConnectionCallback* l) { l->socketError(this, kConnectionWriteTimeout, m_order, error); });
}

// ---- reading ----

void KoConnection::doReadWithTimeout(int timeoutSec, int startRead) {
    arm(m_readTimer, timeoutSec, &KoConnection::readTimeoutHandler);
    if (!m_socket || startRead == 0 || m_deInit || m_readPending) return;
    m_readPending = true;
    SocketPtr socket = m_socket;
    socket->async_read_some(asio::buffer(m_buffer),
                            [self = shared_from_this(), socket](const ErrorCode& ec, std::size_t bytes) {
                                self->handleReadDone(socket, ec, bytes);
                            });
}

void KoConnection::handleReadDone(const SocketPtr& socket, const ErrorCode& error, std::size_t bytes) {
    if (isStale(socket) || m_deInit || isOwnerGone()) return;
    m_readPending = false;
    if (error) {
        PrintLogI("handle read done %s,%llu,%d", error.message().c_str(),
                  static_cast<unsigned long long>(bytes), error.value());
    }
    disarm(m_readTimer);  // any data, or any failure, ends the read time-out
    if (bytes == 0 || error) {
        m_connected = false;
        if (error == asio::error::operation_aborted || m_closed || m_deInit) return;
        closesocket();
        report([&](IConnectionCallback* l) { l->socketError(this, kConnectionReadFailed, m_order, error); });
        return;
    }
    if (!m_listener) return;
    report([&](IConnectionCallback* l) {
        l->onServerData(this, m_buffer.data(), static_cast<int>(bytes), m_order);
    });
    // Reading goes on at once, without a time-out: no hand-off, no timer. Not
    // on a socket that the listener's handling closed or replaced.
    if (!isStale(socket)) doReadWithTimeout(-1, 1);
}

void KoConnection::readTimeoutHandler(uint64_t generation, const ErrorCode& error) {
    if (error == asio::error::operation_aborted || generation != m_readTimer.generation) return;
    if (m_deInit || isOwnerGone()) return;
    PrintLogI("\nread data timer timeout");
    if (m_closed) return;
    closesocket();
    report([&](IConnectionCallback* l) { l->socketError(this, kConnectionReadTimeout, m_order, error); });
}

// ---- connecting ----

void KoConnection::handleConnectDone(const SocketPtr& socket, const ErrorCode& error) {
    // A stale socket was closed under the connect: that is the abort case.
    if (isStale(socket) || m_deInit || isOwnerGone()) return;
    if (error) PrintLogE("connect done:%s", error.message().c_str());
    disarm(m_connectTimer);
    if (error == asio::error::operation_aborted) {
        m_connected = false;
        PrintLogI("\nhandleConnectDone: aborted,socket close intriger");
    } else if (error == asio::error::network_unreachable) {
        m_connected = false;
        report([&](IConnectionCallback* l) { l->socketConnect(this, kConnectionNetUnreachable, m_order); });
        PrintLogI("\nhandleConnectDone: network unreachable");
    } else if (error) {
        m_connected = false;
        report([&](IConnectionCallback* l) { l->socketConnect(this, kConnectionConnectFailed, m_order); });
    } else {
        m_connected = true;
        {
            std::lock_guard lock(m_sendLock);
            m_directFd = m_socket->native_handle();
        }
        report([&](IConnectionCallback* l) { l->socketConnect(this, kConnectionConnected, m_order); });
    }
}

void KoConnection::handleConnectTimeout(uint64_t generation, const ErrorCode& error) {
    if (error || generation != m_connectTimer.generation || m_deInit || isOwnerGone()) return;
    PrintLogI("connect timeout, ip:%s, port:%d, order:%d", m_ip.c_str(), m_port, m_order);
    closesocket();
    report([&](IConnectionCallback* l) { l->socketConnect(this, kConnectionConnectTimeout, m_order); });
}

}  // namespace kocore
