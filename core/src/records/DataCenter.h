// DataCenter: the IM core's one place for the data of the current login.
//
// Thread affinity: any thread; every record sits behind a lock of its own and
// is handed out as a copy.
#pragma once

#include "records/GuardedRecord.h"
#include "records/LoginDataCenter.h"
#include "records/RiskParams.h"
#include "records/VerifyCodeACK.h"
#include "records/VerifyCodeREQ.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace kocore {

// The process-wide login data cache: the login request, the server's answers,
// the session values of the handshake, the device facts and a cached server
// address. Written from the relay thread, the link's I/O thread and the
// application's thread, so every record sits behind a lock of its own and is
// handed out as a copy (GuardedRecord); the cached address has one lock, the
// second verify mode flag is an atomic. Every member is safe from any thread.
//
// Nothing is reset between logins: records keep the last values written.
class DataCenter {
public:
    // How long a cached host name is kept after it last changed, in seconds:
    // it is forgotten once this many seconds and one more have passed.
    static constexpr int64_t kCacheHostLifeSeconds = 1800;
    static constexpr int kRetryCacheTimes = 3;
    static constexpr unsigned short kNoCachePort = 65535;

    static DataCenter* instance();

    DataCenter(const DataCenter&) = delete;
    DataCenter& operator=(const DataCenter&) = delete;

    // The records of the singleton.
    static GuardedRecord<LoginREQ>& loginReq();
    static GuardedRecord<LoginACK>& loginAck();
    static GuardedRecord<VerifyCodeREQ>& verifyReq();
    static GuardedRecord<VerifyCodeACK>& verifyAck();
    static GuardedRecord<KickoutNotify>& kickoutNotify();
    static GuardedRecord<LoginAckExtension>& extension();
    static GuardedRecord<KeyInfo>& keyinfo();
    static GuardedRecord<RiskParams>& riskParams();

    // Whether a cached host name is held; does not apply the expiry.
    bool isCacheHost() const;
    // Stores the name. A non-empty name that differs from the stored one
    // restarts its life; the same name again does not; the empty name forgets
    // at once.
    void setCacheHostName(std::string name);
    // The cached host name, after forgetting it when its life is over.
    std::string cacheHostName();
    void setCachePort(unsigned short port);
    unsigned short cachePort() const;

    // How many more times the configuration may pick the cached host.
    int retryCacheTimes() const;
    // One less, not below 0; logs the count after the step.
    void retryCacheTimesCountDown();
    void resetRetryCacheTimes();

    // Set when the last login answer carried status 487: the verify and login
    // commands then send "vcode_mode" "2".
    bool isSecondVerifyMode() const { return m_secondVerifyMode.load(); }
    void setSecondVerifyMode(bool on) { m_secondVerifyMode.store(on); }

    // Writes the cache to the log without any secret.
    void dumpSelf();

private:
    DataCenter() = default;

    LoginDataCenter m_login;
    GuardedRecord<VerifyCodeREQ> m_verifyReq;
    GuardedRecord<VerifyCodeACK> m_verifyAck;
    GuardedRecord<RiskParams> m_riskParams;

    mutable std::mutex m_cacheMutex;  // guards the four cache members below
    std::string m_cacheHostName;
    int64_t m_cacheHostTick = 0;  // monotonic ms when the name last changed
    unsigned short m_cachePort = kNoCachePort;
    int m_retryCacheTimes = kRetryCacheTimes;

    std::atomic<bool> m_secondVerifyMode{false};
};

}  // namespace kocore
