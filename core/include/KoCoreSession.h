// KoCoreSession: the core session, a thin gate in front of the dispatcher.
//
// Thread affinity: create, initialise and destroy sessions on one application
// thread; every other operation is safe from any thread but the core's own.
#pragma once

#include "IKoCoreSession.h"

#include <memory>

namespace kocore {

class Dispatcher;

// Every operation but seq and next_logid logs the call and refuses to act
// (zero, false, null) while no session is initialised; otherwise it forwards
// to the process's one dispatcher, created by the first session and kept
// until the process ends. Create, initialise and destroy sessions from one
// thread; the other operations are safe from any thread but the core's own.
class KoCoreSession final : public IKoCoreSession {
public:
    KoCoreSession();
    ~KoCoreSession();
    KoCoreSession(const KoCoreSession&) = delete;
    KoCoreSession& operator=(const KoCoreSession&) = delete;

    // Largest packet the post operations accept, in bytes.
    static constexpr int kMaxPostLength = 102400;
    // The clamp of quickTestAlive's echo time-out, in seconds.
    static constexpr int kMinQuickTest = 1;
    static constexpr int kMaxQuickTest = 15;

    bool initSession() override;
    bool deinitSession() override;
    void set_state_callback(ILoginCallback* callback) override;
    void set_notify_callback(IEvtCallback* callback) override;
    uint32_t seq() override;
    long long next_logid() override;
    int clearIpCache() override;
    int relocate_ip(const char* json) override;
    bool login(const _LoginInfo_T* info, ILoginCallback* callback) override;
    bool logout() override;
    bool cancelLogin() override;
    bool goOffline() override;
    bool postMessage(const _DirectMessage_T* message, long long logid) override;
    bool postMessageWithType(const _DirectMessage_T* message, _MessageDestinationType type,
                             long long logid) override;
    bool postBatchMessage(const char* buf, int len, long long logid) override;
    bool loginToPublicAccount(const char* cookie, int len, long long logid) override;
    bool login2X(const char* data, int len) override;
    void networkChanged(_NetworkChange_T change) override;
    void sendKeepAlive() override;
    void quickTestAlive(int seconds) override;
    void dnsLookup(const char* name, int len, int tag) override;
    void setIpV6Enable(bool enable) override;
    void dumpSelf() override;
    void forcesendfail() override;
    int encryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                    int compress) override;
    int decryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                    int decompress) override;
    const char* get_connection_stat() override;
    const char* get_LastSuccessConnectInfo() override;
    const char* get_ips_stat() override;
    bool set_retrylogin_interval(const char* json, unsigned int maxDelayMs) override;

    // Whether a session is initialised (process-wide).
    static bool isInitialised();
    // The process's dispatcher, for the core's own tests.
    static std::shared_ptr<Dispatcher> dispatcher();

private:
    // Logs "caller: <name>" and answers whether the session may act.
    bool gate(const char* name) const;

    Dispatcher* m_pImpl;
};

}  // namespace kocore
