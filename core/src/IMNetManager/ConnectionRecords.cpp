// The link's connection records. The racer's callbacks and the application's
// getters run on different threads, so every member sits behind one mutex;
// the texts handed out are owned here and replaced only by the next call of
// the same getter, so a caller may read one while the link goes on filling.
#include "IMNetManager/ConnectionRecords.h"

#include "util/KoCoreLog.h"

namespace kocore {

void ConnectionRecords::startConnect(const std::vector<IpItem>& items, uint64_t hostDnsMs, uint64_t p1DnsMs) {
    std::lock_guard lock(m_mutex);
    m_body.alarms.clear();
    int32_t retry = 0;
    for (const IpItem& item : items) {
        AlarmInfo alarm;
        alarm.stage = "conn_srv";
        alarm.ecode = 1;
        alarm.detail.type = getTypeChange(item.type);
        alarm.detail.ip = item.ip;
        alarm.detail.retry = retry++;
        alarm.detail.port.assign(item.ports.begin(), item.ports.end());
        alarm.detail.dnstime = item.type == IpItem::kGp ? hostDnsMs : item.type == IpItem::kGpb ? p1DnsMs : 0;
        alarm.detail.emsg = "connect time out";
        m_body.alarms.push_back(std::move(alarm));
    }
}

void ConnectionRecords::connected(const std::string& host, int port) {
    std::lock_guard lock(m_mutex);
    auto& alarms = m_body.alarms;
    for (auto it = alarms.begin(); it != alarms.end(); ++it) {
        if (it->detail.ip != host) continue;
        it->detail.emsg = "connected";
        it->ecode = 0;
        it->detail.port = {port};
        alarms.erase(it + 1, alarms.end());
        break;
    }
    m_last = LastConnectInfo();
    m_last.ip = host;
    m_last.port = port;
}

void ConnectionRecords::allFailed() {
    std::lock_guard lock(m_mutex);
    setAllMessages("connect failed");
}

void ConnectionRecords::closed(int koCode, const boost::system::error_code& error) {
    std::lock_guard lock(m_mutex);
    if (error) {
        m_last.ecode = error.value();
        m_last.emsg = error.message();
        m_last.error_condition = error.default_error_condition().value();
        m_last.ko_code = koCode;
    }
    PrintLogI("on socket closed, err:%d, LastConnectInfo:%s", koCode, m_last.serializeToString().c_str());
    setAllMessages("no network");
}

void ConnectionRecords::setAllMessages(const char* emsg) {
    for (AlarmInfo& alarm : m_body.alarms) alarm.detail.emsg = emsg;
}

const char* ConnectionRecords::get_connection_stat_info() {
    std::lock_guard lock(m_mutex);
    m_statText = m_body.serializeToString();
    m_body.alarms.clear();
    return m_statText.c_str();
}

const char* ConnectionRecords::get_LastSuccessConnectInfo() {
    std::lock_guard lock(m_mutex);
    m_lastText = m_last.serializeToString();
    return m_lastText.c_str();
}

Body ConnectionRecords::body() const {
    std::lock_guard lock(m_mutex);
    return m_body;
}

LastConnectInfo ConnectionRecords::lastConnectInfo() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

}  // namespace kocore
