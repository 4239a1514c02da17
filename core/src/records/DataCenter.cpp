// The login data cache. Its only logic is the cached server address: a host
// name that expires 1,800 seconds after it last changed (measured on the
// core's injectable monotonic clock, so a wall-clock jump neither keeps nor
// drops it) and a retry count the configuration spends. Everything else is
// storage; each record has its own lock and is copied in and out.
#include "records/DataCenter.h"

#include "util/KoCoreLog.h"
#include "util/KoTick.h"

namespace kocore {

DataCenter* DataCenter::instance() {
    static DataCenter* const center = new DataCenter();  // lives until the process ends
    return center;
}

GuardedRecord<LoginREQ>& DataCenter::loginReq() {
    return instance()->m_login.loginReq;
}
GuardedRecord<LoginACK>& DataCenter::loginAck() {
    return instance()->m_login.loginAck;
}
GuardedRecord<VerifyCodeREQ>& DataCenter::verifyReq() {
    return instance()->m_verifyReq;
}
GuardedRecord<VerifyCodeACK>& DataCenter::verifyAck() {
    return instance()->m_verifyAck;
}
GuardedRecord<KickoutNotify>& DataCenter::kickoutNotify() {
    return instance()->m_login.kickoutNotify;
}
GuardedRecord<LoginAckExtension>& DataCenter::extension() {
    return instance()->m_login.extension;
}
GuardedRecord<KeyInfo>& DataCenter::keyinfo() {
    return instance()->m_login.keyinfo;
}
GuardedRecord<RiskParams>& DataCenter::riskParams() {
    return instance()->m_riskParams;
}

bool DataCenter::isCacheHost() const {
    std::lock_guard lock(m_cacheMutex);
    return !m_cacheHostName.empty();
}

void DataCenter::setCacheHostName(std::string name) {
    std::lock_guard lock(m_cacheMutex);
    if (!name.empty() && name != m_cacheHostName) m_cacheHostTick = koutils::monotonicTick();
    m_cacheHostName = std::move(name);
}

std::string DataCenter::cacheHostName() {
    std::lock_guard lock(m_cacheMutex);
    if (!m_cacheHostName.empty()) {
        const int64_t elapsedSeconds = (koutils::monotonicTick() - m_cacheHostTick) / 1000;
        if (elapsedSeconds > kCacheHostLifeSeconds) m_cacheHostName.clear();
    }
    return m_cacheHostName;
}

void DataCenter::setCachePort(unsigned short port) {
    std::lock_guard lock(m_cacheMutex);
    m_cachePort = port;
}

unsigned short DataCenter::cachePort() const {
    std::lock_guard lock(m_cacheMutex);
    return m_cachePort;
}

int DataCenter::retryCacheTimes() const {
    std::lock_guard lock(m_cacheMutex);
    return m_retryCacheTimes;
}

void DataCenter::retryCacheTimesCountDown() {
    int count;
    {
        std::lock_guard lock(m_cacheMutex);
        if (m_retryCacheTimes > 0) --m_retryCacheTimes;
        count = m_retryCacheTimes;
    }
    PrintLogI("\nretryCacheTimesCountDown: %d ", count);
}

void DataCenter::resetRetryCacheTimes() {
    std::lock_guard lock(m_cacheMutex);
    m_retryCacheTimes = kRetryCacheTimes;
}

void DataCenter::dumpSelf() {
    PrintLogI("\nDataCenter ");
    const bool held = isCacheHost();
    PrintLogI("\n--cache ip: %d", held ? 1 : 0);
    if (held) {
        PrintLogI("\n--cachehostname:%s ", cacheHostName().c_str());
        PrintLogI("\n--retrycachetimes:%d", retryCacheTimes());
    }
    loginReq().get().dumpSelf();
    loginAck().get().dumpSelf();
    kickoutNotify().get().dumpSelf();
    extension().get().dumpSelf();
    keyinfo().get().dumpSelf();
}

}  // namespace kocore
