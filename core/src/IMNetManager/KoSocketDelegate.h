// KoSocketDelegate: how the socket link KoSocket reports to its owner, the
// server manager.
//
// Thread affinity: called under the link's delegate lock, mostly on the link's
// I/O thread; a delegate may call back into the link.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kocore {

class KoSocket;

// Every call is made under the link's delegate lock (recursive), mostly on the
// link's I/O thread; a delegate may call back into the link from inside.
class KoSocketDelegate {
public:
    virtual ~KoSocketDelegate() = default;

    // A connect attempt starts; `code` is 0.
    virtual void socketStreamWillConnect(KoSocket* link, int code) = 0;
    // The link is connected: code KOCORE_LOGIN_OK (200); fastLogin 1 after an accepted fast
    // login, 0 after the whole handshake.
    virtual void socketStreamDidConnect(KoSocket* link, int code, int fastLogin) = 0;
    // The link closed; code KOCORE_LOGIN_CONNECTION_FAILED (100001) for
    // every cause inside the link.
    virtual void socketStreamDidDisconnect(KoSocket* link, int code) = 0;
    // One data packet; `data` is valid only during the call.
    virtual void socketStreamRecvData(const char* data, std::size_t length, int isPb, long long logId) = 0;
    // No answer to a heartbeat within the echo time-out.
    virtual void socketHeartbeatTimeOut() = 0;
    // Kept for delegates that want it; the link never calls it.
    virtual void socketReceiveHeartbeat() {}
    // A KoCoreEventCode: KOCORE_EVT_SEND_FAILED, a packet was sent while the
    // link was not connected; KOCORE_EVT_PUBLIC_LOGIN_OK / _FAILED, the
    // public-account login succeeded / failed.
    virtual void socketReceiveNotifycation(int code) = 0;
};

}  // namespace kocore
