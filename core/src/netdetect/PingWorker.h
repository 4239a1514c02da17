// PingWorker: pings one IPv4 host with ICMP echo requests, measures the
// round-trip times and sums them up in a PingStatus.
//
// Thread affinity: the thread that calls runPing; only the worker's breaker may
// be touched from another thread.
#pragma once

#include "netdetect/SocketSelectBreaker.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kocore::netchecker {

// Payload bytes of every echo request, 56 at start; runPing with a packet size
// of 8 to 4096 changes it for all later requests of all workers.
extern std::atomic<int32_t> DATALEN;

// The summary of one run, filled by PingWorker::getPingStatus.
struct PingStatus {
    std::string res;            // reply lines, loss line, round-trip line
    std::vector<int32_t> ttls;  // per reply; 9999 for an unusable one
    std::vector<double> rtts;   // per reply, ms; 100000.0 for an unusable one
    double loss_rate = 0;       // 0 to 1
    double minrtt = 0;          // over the usable replies, ms
    double avgrtt = 0;
    double maxrtt = 0;
    int32_t sent = 0;
    int32_t received = 0;  // replies with a usable round-trip time
    char ip[16] = {};      // the target's dotted text; empty when unknown
};

// One worker serves one run on the thread that calls runPing; nothing of it is
// shared, and only its breaker may be touched from another thread.
//
// The socket is an ICMP datagram socket where the system allows one
// (net.ipv4.ping_group_range), else a raw ICMP socket (root only). Datagram
// sockets deliver replies without the IPv4 header, and the TTL arrives as
// ancillary data; raw sockets deliver every ICMP datagram of the host with
// its header, so replies are matched by type, identifier, source and
// sequence before they count.
class PingWorker {
public:
    enum class SocketKind { kNone, kDatagram, kRaw };

    // Replies whose round-trip time is at or above this are unusable, ms.
    static constexpr double kUnusableRtt = 10000.0;

    PingWorker();
    ~PingWorker();
    PingWorker(const PingWorker&) = delete;
    PingWorker& operator=(const PingWorker&) = delete;

    // Opens an ICMP socket of the first kind the system grants; -1 and kNone
    // when neither opens.
    static int openIcmpSocket(SocketKind* kind);

    // How long one second of the interval and time-out lasts (tests shorten it).
    void setSecondLength(std::chrono::milliseconds length) { m_secondLength = length; }
    // How received datagrams are laid out; initialize sets it from the socket.
    void setSocketKind(SocketKind kind) { m_kind = kind; }
    SocketKind socketKind() const { return m_kind; }

    // Pings `host` (null or empty: the deployment's default target) `count`
    // times (5 below 1), one request per `interval` seconds (1 below 1), for
    // at most `timeout` seconds (10 below 1). packetSize 8..4096 sets DATALEN
    // to packetSize - 8. 0 when every expected reply arrived, else -1.
    int runPing(const char* host, int count, int interval, int timeout, unsigned int packetSize);
    // Resolves the host and opens the socket; 0 or -1.
    int initialize(const char* host);
    // Closes the socket if open.
    void deinitialize();
    // The send and receive loop; `error` receives the last socket error.
    int runReadWrite(int& error);
    // Resolves the host into the target address (first answer, IPv4 only).
    int prepareSendAddr(const char* host);
    // Writes the next echo request into `buffer` (4096 bytes) and its length.
    void preparePacket(char* buffer, int& length);
    // Sends one echo request; the send's result. Counted as sent either way.
    int send();
    // Reads one datagram and evaluates it; its length, or -1.
    int recv();
    // Evaluates one datagram received at `received`; `msg` may carry the TTL
    // as ancillary data and the source. 1 when it is a reply to this worker
    // (recorded), 0 when it was ignored.
    int proc_v4(char* buffer, long length, msghdr* msg, timeval* received);
    // Fills the status; always 0.
    int getPingStatus(PingStatus& status);

private:
    bool isOurReply(const unsigned char* icmp, long icmpLength, const msghdr* msg) const;
    static int ttlOf(const unsigned char* ipHeader, const msghdr* msg);

    std::string m_result;
    int32_t m_nextSeq = 0;
    std::vector<double> m_usableRtts;
    int32_t m_sent = 0;
    int32_t m_sendsLeft = 0;
    int32_t m_readsLeft = 0;
    int32_t m_interval = 1;   // seconds
    int32_t m_timeoutMs = 0;  // the whole run, in shortened-second units × 1000
    std::vector<int32_t> m_ttls;
    std::vector<double> m_rtts;
    std::string m_replyLog;
    int m_socket = -1;
    sockaddr_in m_target{};
    sockaddr_in m_replyFrom{};
    SocketSelectBreaker m_breaker;

    SocketKind m_kind = SocketKind::kNone;
    bool m_hasTarget = false;
    bool m_lastMatched = false;  // the last recv() was a reply to this worker
    uint16_t m_ident;            // low 16 bits of the process id
    std::chrono::milliseconds m_secondLength{1000};
};

}  // namespace kocore::netchecker
