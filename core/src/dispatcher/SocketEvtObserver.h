// SocketEvtObserver: the dispatcher's ear on the server manager.
//
// Thread affinity: called where the server manager reports: the link's I/O
// thread, a name-lookup answer on the relay thread.
#pragma once

#include "IMNetManager/KoServerManagerDelegate.h"

namespace kocore {

class Dispatcher;

// Forwards every report of the server manager to the dispatcher it was built
// with (not owned); called where the server manager reports (the link's I/O
// thread, a name-lookup answer on the relay thread).
class SocketEvtObserver final : public KoServerManagerDelegate {
public:
    explicit SocketEvtObserver(Dispatcher* dispatcher) : m_dispatcher(dispatcher) {}

    void imEngineWillConnect(KoServerManager* manager, unsigned int code) override;
    void imEngineDidConnectWithError(KoServerManager* manager, unsigned int result, int code) override;
    void imEngineDidDisconnect(KoServerManager* manager, unsigned int reason) override;
    void handleNotifyPacket(unsigned char* data, unsigned long len, long long logid) override;
    void handleResponsePacket(unsigned char* data, unsigned long len, long long logid) override;
    void socketHeartbeatTimeOut() override;
    void socketReceiveHeartbeat() override;
    void socketReceiveNotifycation(int code, int arg, unsigned char* data, int len) override;
    void handleParsedPacket(unsigned char* data, unsigned long len, long long logid,
                            const std::shared_ptr<BaseResponse>& parsed) override;

private:
    Dispatcher* m_dispatcher;
};

}  // namespace kocore
