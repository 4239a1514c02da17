// KoServerManagerDelegate: how the server manager reports socket events and
// incoming text packets to its observers.
//
// Thread affinity: called on the socket link's I/O thread (a name-lookup answer
// on the relay thread) under the server manager's observer lock.
#pragma once

#include <memory>

namespace kocore {

class BaseResponse;
class KoServerManager;

// Called on the socket link's I/O thread (a name-lookup answer on the relay
// thread), under the server manager's observer lock: an observer must not
// wait for a thread that may be reporting, and the data is valid only during
// the call.
class KoServerManagerDelegate {
public:
    virtual ~KoServerManagerDelegate() = default;

    virtual void imEngineWillConnect(KoServerManager* manager, unsigned int code) = 0;
    // result 200 when connected; code is the fast-login flag (1 fast, 0 full).
    virtual void imEngineDidConnectWithError(KoServerManager* manager, unsigned int result, int code) = 0;
    virtual void imEngineDidDisconnect(KoServerManager* manager, unsigned int reason) = 0;
    // One text packet (already converted from protocol buffers and cut out of
    // batches); `data` is followed by a zero byte not counted in `len`.
    virtual void handleNotifyPacket(unsigned char* data, unsigned long len, long long logid) = 0;
    // Kept for observers that want it; the server manager reports every packet
    // through handleNotifyPacket.
    virtual void handleResponsePacket(unsigned char* /*data*/, unsigned long /*len*/, long long /*logid*/) {}
    virtual void socketHeartbeatTimeOut() = 0;
    virtual void socketReceiveHeartbeat() {}
    // A numbered event of the link (KoCoreEventCode); KOCORE_EVT_DNS_LOOKUP carries the
    // address text of a name lookup in data/len and its port in arg.
    virtual void socketReceiveNotifycation(int code, int arg, unsigned char* data, int len) = 0;
    // How the server manager reports each text packet: as handleNotifyPacket,
    // with the form the packet was parsed into on arrival (null when its text
    // does not parse), so no observer parses it again. Read-only, shared by
    // every observer. By default only the text goes on, to handleNotifyPacket.
    virtual void handleParsedPacket(unsigned char* data, unsigned long len, long long logid,
                                    const std::shared_ptr<BaseResponse>& parsed) {
        (void)parsed;
        handleNotifyPacket(data, len, logid);
    }
};

}  // namespace kocore
