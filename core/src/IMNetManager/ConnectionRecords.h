// ConnectionRecords: how the IM link connects, kept for the application: the
// attempt list of the current or last connect and the last-connect record,
// each fetched as JSON text.
//
// Thread affinity: any thread; every member takes the records' own mutex
// (details at the class).
#pragma once

#include "IMNetManager/AlarmInfo.h"
#include "IMNetManager/LastConnectInfo.h"
#include "transport/IpItem.h"

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kocore {

// The socket link fills the records on its I/O thread at the moments named
// below; the getters run on the application's thread.
//
// Thread affinity: none; one mutex of its own covers every member, so the
// fill calls and the getters may come from any thread. A text a getter
// returns stays valid until the next call of the same getter (or the
// destruction of the records).
class ConnectionRecords {
public:
    // A connect starts: one entry per candidate, in order, each "connect
    // time out" with ecode 1. `hostDnsMs` / `p1DnsMs` become the dnstime of
    // the kind 3 / kind 4 entries.
    void startConnect(const std::vector<IpItem>& items, uint64_t hostDnsMs, uint64_t p1DnsMs);
    // A connection to host:port succeeded: the first entry of `host` becomes
    // "connected" with that one port and the entries behind it are dropped;
    // the last-connect record restarts with host and port.
    void connected(const std::string& host, int port);
    // Every address failed: every entry becomes "connect failed".
    void allFailed();
    // The link closed with the racer's `koCode` and the system `error`:
    // every entry becomes "no network"; a non-zero error fills the
    // last-connect record, which is then logged.
    void closed(int koCode, const boost::system::error_code& error);

    // Serialises and then clears the attempt list ("" when empty).
    const char* get_connection_stat_info();
    // Serialises the last-connect record, which stays.
    const char* get_LastSuccessConnectInfo();
    // No address statistics are kept: always null.
    const char* get_ips_stat_info() const { return nullptr; }

    // Copies of the records (diagnostics and tests).
    Body body() const;
    LastConnectInfo lastConnectInfo() const;

private:
    void setAllMessages(const char* emsg);

    mutable std::mutex m_mutex;
    Body m_body;
    LastConnectInfo m_last;
    std::string m_statText;  // what get_connection_stat_info returned last
    std::string m_lastText;  // what get_LastSuccessConnectInfo returned last
};

}  // namespace kocore
