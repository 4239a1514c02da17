// KoServerManager: the owner of the socket link to the IM server. Downwards it
// turns text packets into frame payloads (batches split, protocol-buffer
// conversion when enabled); upwards it turns payloads back into text packets
// and reports them and every socket event to its observers.
//
// Thread affinity: setup, teardown and the observer list on the application's
// thread, sends on the relay thread, socket reports on the link's I/O thread;
// observers are called under the observer lock.
#pragma once

#include "IMNetManager/KoServerManagerDelegate.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "KoCoreTypes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace kocore {

class KoSocket;

// Setup, Destory and the observer list run on the application's thread; the
// sends, the name lookup and the link requests on the relay thread; the
// KoSocketDelegate reports on the link's I/O thread. Observers are called
// under a recursive observer lock, so removeDelegate returns only once no
// report is reaching the removed observer. The link requests are virtual so
// the automata's tests can stand in for the link.
class KoServerManager : public KoSocketDelegate {
public:
    // Frame values of every data packet the manager writes.
    static constexpr uint32_t kMessageType = 0;
    static constexpr unsigned long kSendTimeoutSec = 30;
    static constexpr long kFrameValue = 201;
    static constexpr int kErrConvertRecv = 353;

    KoServerManager() = default;
    ~KoServerManager() override;
    KoServerManager(const KoServerManager&) = delete;
    KoServerManager& operator=(const KoServerManager&) = delete;

    // Creates the socket link (replacing any earlier one) and starts it.
    bool Setup();
    void setupStream();
    // Tears the link down and forgets the observers; false when there was no link.
    bool Destory();
    bool isDestroyed() const;

    // The length of one second of the link's heartbeat and of its connect
    // race, applied to every link created afterwards (1 s each by default).
    void setLinkSecondLengths(std::chrono::milliseconds heartbeat, std::chrono::milliseconds race);

    void addDelegate(KoServerManagerDelegate* delegate);
    void removeDelegate(KoServerManagerDelegate* delegate);

    // ---- Requests passed to the link ----
    virtual bool connect();
    virtual bool disconnect();
    int clearIpCache();
    int relocate_ip(const char* json);
    void notifiedSendKeepAlive(int seconds);
    virtual void login_to_public_account(const char* cookie, int len, long long logid);
    virtual void login_to_x(const char* data, int len);
    // Copies the link's 16-byte key seed to `out`; nothing without a link.
    virtual void getKeySeed(char* out);
    // The link's public-account data services; -1 without a link.
    int aesEncrptDatawithType(std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t* outLen,
                              int dest, int compress);
    int aesDecrptDatawithType(std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t* outLen,
                              int dest, int compress);
    const char* get_connection_stat();
    const char* get_LastSuccessConnectInfo();
    const char* get_ips_stat();
    void dumpSelf();

    // ---- Sending (relay thread) ----
    // `data` is a text packet of `len` bytes, or for MDT_BATCH a counted batch.
    void sendData(const unsigned char* data, int len, _MessageDestinationType dest);
    virtual void sendData(const unsigned char* data, int len, _MessageDestinationType dest, long long logid);

    // Resolves `name` (up to its first zero byte) and reports the first
    // address as notification KOCORE_EVT_DNS_LOOKUP; failures are only logged.
    void dnsLookup(const char* name, int len, int tag);
    // Reports a resolved address as notification KOCORE_EVT_DNS_LOOKUP, as dnsLookup does;
    // the dispatcher's asynchronous lookup answers through here.
    void reportDnsAnswer(std::string address, int port);

    // ---- KoSocketDelegate (link I/O thread) ----
    void socketStreamWillConnect(KoSocket* link, int code) override;
    void socketStreamDidConnect(KoSocket* link, int code, int fastLogin) override;
    void socketStreamDidDisconnect(KoSocket* link, int code) override;
    void socketStreamRecvData(const char* data, std::size_t length, int isPb, long long logId) override;
    void socketHeartbeatTimeOut() override;
    void socketReceiveHeartbeat() override;
    void socketReceiveNotifycation(int code) override;

private:
    std::shared_ptr<KoSocket> link() const;
    // Writes one text or envelope frame when a link exists.
    void writeFrame(std::span<const uint8_t> payload, _MessageDestinationType dest, int isPb,
                    long long logid);
    void splitBatchNotify(const char* body, int32_t bodyLength, int32_t contentLength, long long logid);
    // Calls `report` for each observer, front to back, under the observer lock.
    template <class F>
    void toObservers(F&& report);
    // Reports one text packet, with the form it was parsed into, to every observer.
    void deliver(std::string text, long long logid, const std::shared_ptr<BaseResponse>& parsed);

    mutable std::mutex m_socketLock;  // guards m_socket (swapped by Setup/Destory, read by senders)
    std::shared_ptr<KoSocket> m_socket;
    std::recursive_mutex m_delegateLock;  // guards m_delegates; held while observers are called
    std::vector<KoServerManagerDelegate*> m_delegates;
    std::atomic<bool> m_destroyed{true};
    std::chrono::milliseconds m_heartbeatSecond{1000};
    std::chrono::milliseconds m_raceSecond{1000};
};

}  // namespace kocore
