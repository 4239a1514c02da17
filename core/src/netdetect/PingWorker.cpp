// ICMP echo over a datagram socket, or a raw socket where only that opens.
//
// A run sends `count` echo requests, one per interval, and reads until as many
// replies have arrived or the run's time-out has passed. Each request carries
// its send time in the first 16 payload bytes, so a reply's round-trip time
// is measured from the reply alone. Only datagrams that are echo replies to
// this worker count: a raw socket also sees the host's own echo requests (on
// loopback every request comes back twice) and other programs' replies, which
// would otherwise use up the expected reads and skew the counts.
//
// Between two sends the loop sleeps in poll until the next send is due or a
// datagram arrives; it watches the socket for writing only when a send is due.
#include "netdetect/PingWorker.h"

#include "netdetect/SocketSelect.h"
#include "netdetect/SocketUtil.h"
#include "platform/Deployment.h"
#include "util/KoCoreLog.h"
#include "util/KoTick.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kocore::netchecker {

std::atomic<int32_t> DATALEN{56};

namespace {

constexpr int kBufferSize = 4096;
constexpr int kIcmpHeader = 8;
constexpr int kStampSize = 16;         // send time: seconds, zero, microseconds, unused
constexpr int kReceiveBuffer = 61440;  // SO_RCVBUF
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr int32_t kUnusableTtl = 9999;
constexpr double kTimeoutRtt = 100000.0;

void putBig32(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

uint32_t big32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

uint16_t big16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// RFC 1071: 16-bit words in memory order, a trailing odd byte, carries folded
// twice, the one's complement.
uint16_t internetChecksum(const unsigned char* data, int length) {
    uint32_t sum = 0;
    int at = 0;
    for (; at + 1 < length; at += 2) {
        uint16_t word;
        std::memcpy(&word, data + at, 2);
        sum += word;
    }
    if (at < length) {
        uint16_t last = 0;
        std::memcpy(&last, data + at, 1);
        sum += last;
    }
    sum = (sum >> 16) + (sum & 0xffff);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string defaultTarget() {
    return ko::Deployment::instance().string("kocore.netdetect_default_ping_host").value_or("");
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    char line[256];
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
    return n < 0 ? std::string()
                 : std::string(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

}  // namespace

PingWorker::PingWorker() : m_ident(static_cast<uint16_t>(getpid() & 0xffff)) {}

PingWorker::~PingWorker() {
    deinitialize();
}

int PingWorker::openIcmpSocket(SocketKind* kind) {
    *kind = SocketKind::kNone;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        *kind = SocketKind::kDatagram;
        return fd;
    }
    const int datagramError = errno;
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        *kind = SocketKind::kRaw;
        return fd;
    }
    PrintLogW("\nping: no ICMP socket (datagram: %s; raw: %s)", std::strerror(datagramError),
              std::strerror(errno));
    return -1;
}

int PingWorker::runPing(const char* host, int count, int interval, int timeout, unsigned int packetSize) {
    if (packetSize >= kIcmpHeader && packetSize <= kBufferSize)
        DATALEN = static_cast<int32_t>(packetSize) - kIcmpHeader;
    const std::string target = host && *host ? std::string(host) : defaultTarget();
    m_sendsLeft = m_readsLeft = count < 1 ? 5 : count;
    m_interval = interval < 1 ? 1 : interval;
    const int64_t limit = (timeout < 1 ? 10 : timeout) * static_cast<int64_t>(m_secondLength.count());

    const auto start = std::chrono::steady_clock::now();
    if (initialize(target.c_str()) != 0) {
        deinitialize();
        return -1;
    }
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (limit - spent <= 0) {
        deinitialize();
        return -1;
    }
    m_timeoutMs = static_cast<int32_t>(std::min<int64_t>(limit - spent, INT32_MAX));
    int error = 0;
    const int result = runReadWrite(error);
    deinitialize();
    return result;
}

int PingWorker::prepareSendAddr(const char* host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host, nullptr, &hints, &found);
    if (status != 0 || !found) {
        PrintLogD("\nping: %s does not resolve: %s", host, gai_strerror(status));
        return -1;
    }
    // Only the first answer counts; an IPv6 one ends the run.
    const bool isV4 = found->ai_family == AF_INET && found->ai_addrlen >= sizeof(sockaddr_in);
    if (isV4) {
        std::memcpy(&m_target, found->ai_addr, sizeof m_target);
        m_hasTarget = true;
    } else {
        PrintLogD("\nping: %s resolves first to a non-IPv4 address", host);
    }
    freeaddrinfo(found);
    return isV4 ? 0 : -1;
}

int PingWorker::initialize(const char* host) {
    if (prepareSendAddr(host) != 0) return -1;
    m_socket = openIcmpSocket(&m_kind);
    if (m_socket < 0) return -1;
    const int size = kReceiveBuffer;
    if (setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) return -1;
    socket_ipv6only(m_socket, 0);  // fails on an IPv4 socket, by design
    if (m_kind == SocketKind::kDatagram) {
        const int on = 1;
        if (setsockopt(m_socket, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) return -1;
    }
    return socket_set_nobio(m_socket) < 0 ? -1 : 0;
}

void PingWorker::deinitialize() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

int PingWorker::runReadWrite(int& error) {
    const int64_t deadline = koutils::monotonicTick() + m_timeoutMs;
    if (m_readsLeft < 1) return 0;
    const int64_t intervalMs = m_interval * static_cast<int64_t>(m_secondLength.count());
    int64_t nextSend = 0;
    SocketSelect select(m_breaker, true);
    for (;;) {
        const int64_t now = koutils::monotonicTick();
        const bool sendDue = m_sendsLeft > 0 && nextSend <= now;
        select.PreSelect();
        select.Read_FD_SET(m_socket);
        select.Exception_FD_SET(m_socket);
        if (sendDue) select.Write_FD_SET(m_socket);

        const int64_t remaining = deadline - now;
        if (remaining <= 0) return -1;
        int64_t wait = remaining;
        if (m_sendsLeft > 0 && !sendDue) wait = std::min(wait, nextSend - now);
        if (select.Select(static_cast<int>(std::min<int64_t>(wait, INT32_MAX))) < 0) {
            if (select.Errno() == EINTR) continue;
            error = select.Errno();
            return -1;
        }
        if (select.IsException() || select.Exception_FD_ISSET(m_socket)) {
            error = socket_error(m_socket);
            return -1;
        }
        if (sendDue && select.Write_FD_ISSET(m_socket)) {
            nextSend = now + intervalMs;
            if (send() < 0) error = socket_error(m_socket);
            --m_sendsLeft;
        }
        if (select.Read_FD_ISSET(m_socket) && m_readsLeft > 0) {
            if (recv() >= 0 && m_lastMatched) --m_readsLeft;
        }
        if (m_readsLeft < 1) return 0;
    }
}

void PingWorker::preparePacket(char* buffer, int& length) {
    const int dataLength = std::clamp<int>(DATALEN.load(), 0, kBufferSize - kIcmpHeader);
    auto* p = reinterpret_cast<unsigned char*>(buffer);
    p[0] = kEchoRequest;
    p[1] = 0;
    p[2] = p[3] = 0;
    std::memcpy(p + 4, &m_ident, 2);
    const auto seq = static_cast<uint16_t>(m_nextSeq++);
    p[6] = static_cast<unsigned char>(seq >> 8);
    p[7] = static_cast<unsigned char>(seq);
    std::memset(p + kIcmpHeader, 0xA5, static_cast<std::size_t>(dataLength));

    timeval now{};
    gettimeofday(&now, nullptr);
    unsigned char stamp[kStampSize] = {};
    putBig32(stamp, static_cast<uint32_t>(now.tv_sec));
    putBig32(stamp + 8, static_cast<uint32_t>(now.tv_usec));
    std::memcpy(p + kIcmpHeader, stamp, static_cast<std::size_t>(std::min(dataLength, kStampSize)));

    length = kIcmpHeader + dataLength;
    const uint16_t checksum = internetChecksum(p, length);
    std::memcpy(p + 2, &checksum, 2);
}

int PingWorker::send() {
    char buffer[kBufferSize] = {};
    int length = 0;
    preparePacket(buffer, length);
    const auto result = ::sendto(m_socket, buffer, static_cast<std::size_t>(length), 0,
                                 reinterpret_cast<const sockaddr*>(&m_target), sizeof m_target);
    ++m_sent;
    return static_cast<int>(result);
}

int PingWorker::recv() {
    char buffer[kBufferSize];
    alignas(cmsghdr) char control[kBufferSize];
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &m_replyFrom;
    message.msg_namelen = sizeof m_replyFrom;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    m_lastMatched = false;
    const auto length = ::recvmsg(m_socket, &message, 0);
    if (length < 0) return -1;
    timeval received{};
    gettimeofday(&received, nullptr);
    m_lastMatched = proc_v4(buffer, length, &message, &received) == 1;
    return static_cast<int>(length);
}

bool PingWorker::isOurReply(const unsigned char* icmp, long icmpLength, const msghdr* msg) const {
    if (icmpLength < kIcmpHeader || icmp[0] != kEchoReply) return false;
    if (big16(icmp + 6) >= static_cast<uint32_t>(m_nextSeq)) return false;  // never sent
    if (m_kind != SocketKind::kRaw) return true;  // the system matched the identifier
    if (std::memcmp(icmp + 4, &m_ident, 2) != 0) return false;
    if (msg && msg->msg_name && msg->msg_namelen >= sizeof(sockaddr_in)) {
        const auto* from = static_cast<const sockaddr_in*>(msg->msg_name);
        if (from->sin_addr.s_addr != m_target.sin_addr.s_addr) return false;
    }
    return true;
}

int PingWorker::ttlOf(const unsigned char* ipHeader, const msghdr* msg) {
    if (ipHeader) return ipHeader[8];
    if (!msg || !msg->msg_control) return 0;
    for (auto* c = CMSG_FIRSTHDR(const_cast<msghdr*>(msg)); c; c = CMSG_NXTHDR(const_cast<msghdr*>(msg), c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int ttl = 0;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            return ttl;
        }
    }
    return 0;
}

int PingWorker::proc_v4(char* buffer, long length, msghdr* msg, timeval* received) {
    const auto* p = reinterpret_cast<const unsigned char*>(buffer);
    const unsigned char* ipHeader = nullptr;
    long headerLength = 0;
    if (m_kind == SocketKind::kRaw) {
        if (length < 20) return 0;
        headerLength = (p[0] & 0x0f) * 4;
        if (headerLength < 20 || headerLength > length) return 0;
        ipHeader = p;
    }
    const unsigned char* icmp = p + headerLength;
    const long icmpLength = length - headerLength;
    if (!isOurReply(icmp, icmpLength, msg)) return 0;
    if (icmpLength < kIcmpHeader + kStampSize) {
        PrintLogD("not enough data to compute RTT");
        return 1;
    }

    const uint32_t sentSeconds = big32(icmp + 8);
    const uint32_t sentMicros = big32(icmp + 16);
    int64_t seconds = static_cast<int64_t>(static_cast<uint32_t>(received->tv_sec)) - sentSeconds;
    int64_t micros = static_cast<int64_t>(received->tv_usec) - sentMicros;
    if (micros < 0) {
        --seconds;
        micros += 1000000;
    }
    const double rtt = static_cast<double>(seconds) * 1000.0 + static_cast<double>(micros) / 1000.0;
    const unsigned seq = big16(icmp + 6);
    std::string line;
    if (rtt > 0 && rtt < kUnusableRtt) {
        const int ttl = ttlOf(ipHeader, msg);
        line = format("%ld bytes from %s: seq=%u, ttl=%d, rtt=%.3f ms\n", icmpLength,
                      dotted(m_target.sin_addr).c_str(), seq, ttl, rtt);
        m_ttls.push_back(ttl);
        m_rtts.push_back(rtt);
        m_usableRtts.push_back(rtt);
    } else {
        line = format("Request timeout for seq=%u\n", seq);
        m_ttls.push_back(kUnusableTtl);
        m_rtts.push_back(kTimeoutRtt);
    }
    m_replyLog += line;
    return 1;
}

int PingWorker::getPingStatus(PingStatus& status) {
    status = PingStatus{};
    status.received = static_cast<int32_t>(m_usableRtts.size());
    if (m_hasTarget) {
        const std::string address = dotted(m_target.sin_addr);
        std::strncpy(status.ip, address.c_str(), sizeof status.ip - 1);
    }
    status.sent = m_sent;
    m_result += m_replyLog;
    if (status.sent <= 0) return 0;

    status.loss_rate = std::max(0.0, 1.0 - static_cast<double>(status.received) / status.sent);
    m_result += format("\n%d packets transmitted,%d packets received,lossRate=%f%%.\n ", status.sent,
                       status.received, status.loss_rate * 100);
    if (status.received == 0) {
        status.res = m_result;
        return 0;
    }
    double sum = 0;
    status.minrtt = status.maxrtt = m_usableRtts.front();
    for (double rtt : m_usableRtts) {
        status.minrtt = std::min(status.minrtt, rtt);
        status.maxrtt = std::max(status.maxrtt, rtt);
        sum += rtt;
    }
    status.avgrtt = sum / status.received;
    m_result +=
        format(" MaxRTT=%f ms, MinRTT=%f ms, AverageRTT=%f ms", status.maxrtt, status.minrtt, status.avgrtt);
    status.res = m_result;
    status.ttls = m_ttls;
    status.rtts = m_rtts;
    return 0;
}

}  // namespace kocore::netchecker
