// IKoCoreSession: the operations of the one core session, as the application
// sees them.
//
// Thread affinity: the application's threads; every operation returns at once
// and queues network work for the relay thread. Never call from inside an
// IEvtCallback method.
#pragma once

#include "KoCoreCallbacks.h"
#include "KoCoreTypes.h"

#include <cstdint>

namespace kocore {

// Every operation returns at once; work that needs the network is queued for
// the core's relay thread. Call from the application's threads, never from
// inside an IEvtCallback method (see KoCoreSession for the lock rules). The
// environment owns the object: never delete it through this interface.
class IKoCoreSession {
public:
    virtual bool initSession() = 0;
    virtual bool deinitSession() = 0;
    virtual void set_state_callback(ILoginCallback* callback) = 0;
    virtual void set_notify_callback(IEvtCallback* callback) = 0;
    virtual uint32_t seq() = 0;
    virtual long long next_logid() = 0;
    virtual int clearIpCache() = 0;
    virtual int relocate_ip(const char* json) = 0;
    virtual bool login(const _LoginInfo_T* info, ILoginCallback* callback) = 0;
    virtual bool logout() = 0;
    virtual bool cancelLogin() = 0;
    virtual bool goOffline() = 0;
    virtual bool postMessage(const _DirectMessage_T* message, long long logid) = 0;
    virtual bool postMessageWithType(const _DirectMessage_T* message, _MessageDestinationType type,
                                     long long logid) = 0;
    virtual bool postBatchMessage(const char* buf, int len, long long logid) = 0;
    virtual bool loginToPublicAccount(const char* cookie, int len, long long logid) = 0;
    virtual bool login2X(const char* data, int len) = 0;
    virtual void networkChanged(_NetworkChange_T change) = 0;
    virtual void sendKeepAlive() = 0;
    virtual void quickTestAlive(int seconds) = 0;
    virtual void dnsLookup(const char* name, int len, int tag) = 0;
    virtual void setIpV6Enable(bool enable) = 0;
    virtual void dumpSelf() = 0;
    virtual void forcesendfail() = 0;
    // Both write at most outCapacity bytes to out and return the length
    // written, or a negative code (-3: the result does not fit).
    virtual int encryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                            int compress) = 0;
    virtual int decryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                            int decompress) = 0;
    virtual const char* get_connection_stat() = 0;
    virtual const char* get_LastSuccessConnectInfo() = 0;
    virtual const char* get_ips_stat() = 0;
    virtual bool set_retrylogin_interval(const char* json, unsigned int maxDelayMs) = 0;

protected:
    ~IKoCoreSession() = default;
};

}  // namespace kocore
