// IConnection: one outgoing TCP connection of the core to one server address,
// and the result codes its listener hears. The listener is IConnectionCallback.
//
// Thread affinity: the implementation's (see KoConnection); the listener runs
// on the thread that runs the connection's io_context.
#pragma once

#include <memory>
#include <string>

namespace kocore {

// Outcomes reported through IConnectionCallback. 0 and 1xx arrive with
// socketConnect, 2xx and 3xx with socketError.
enum ConnectionResult : int {
    kConnectionConnected = 0,         // connected
    kConnectionConnectTimeout = 100,  // the connect time-out elapsed; the connection was closed first
    kConnectionNetUnreachable = 101,  // the system reported an unreachable network
    kConnectionConnectFailed = 102,   // any other connect failure, an unresolved address included
    kConnectionWriteTimeout = 201,    // a packet's write time-out elapsed; closed first
    kConnectionWriteFailed = 202,     // a write failed; closed first
    kConnectionReadTimeout = 301,     // the read time-out elapsed; closed first
    kConnectionReadFailed = 302,      // a read failed or the peer closed the stream; closed first
};

// The largest packet sendData accepts, in bytes.
inline constexpr int kConnectionMaxPacket = 102400;

// Thread affinity is the implementation's; see KoConnection.
class IConnection {
public:
    virtual ~IConnection() = default;

    virtual void connectToHost() = 0;
    virtual void disconnectFromHost() = 0;
    // Queues one packet. True: the connection has taken the bytes and will write
    // them. False: refused (null, too large, not connected, queue full); the
    // bytes are freed with the argument. A writeTimeoutSec of 0 or below arms no
    // timer. The last argument is accepted and not used.
    virtual bool sendData(std::unique_ptr<char[]> data, int size, int writeTimeoutSec, int ignored) = 0;
    // Prepares (or resets) the connection for ip:port. type is the address kind
    // (IpItem::Kind), used in log lines; order is handed back in every report.
    // The last argument is accepted and not used.
    virtual void init(std::string ip, int port, int type, int order, int connectTimeoutSec, int ignored) = 0;
    virtual void deInit() = 0;
    virtual std::string ip() const = 0;
    virtual int port() const = 0;
    virtual int type() const = 0;
    // Arms the read timer for timeoutSec (none when 0 or below) and, when
    // startRead is not 0, starts a read that completes on the first byte.
    virtual void asyncReadWithTimeout(unsigned long timeoutSec, int startRead) = 0;
};

}  // namespace kocore
