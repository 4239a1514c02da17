// PingWorker: the echo request on the wire, the evaluation of replies as the
// datagram and raw sockets deliver them, the summary, and real runs against
// 127.0.0.1 (skipped, with the reason, where no ICMP socket opens).
#include "netdetect/PingWorker.h"

#include "core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kocore::netchecker {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kShortSecond = 20ms;

// Ones'-complement sum of 16-bit words, carries folded: 0xffff over a message
// whose checksum is right.
uint16_t foldedSum(const unsigned char* p, int length) {
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2) {
        uint16_t word;
        std::memcpy(&word, p + i, 2);
        sum += word;
    }
    if (length % 2) sum += p[length - 1];
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

uint16_t seqOf(const std::vector<unsigned char>& message) {
    return static_cast<uint16_t>(message[6] << 8 | message[7]);
}

// The next echo request of `worker`, as bytes.
std::vector<unsigned char> request(PingWorker& worker) {
    std::vector<char> buffer(4096, 0);
    int length = 0;
    worker.preparePacket(buffer.data(), length);
    return {buffer.begin(), buffer.begin() + length};
}

// A reply to `message` as a datagram socket delivers it, its send time moved
// back by `age`.
std::vector<unsigned char> replyTo(std::vector<unsigned char> message, std::chrono::milliseconds age = 0ms) {
    message[0] = 0;  // echo reply
    if (age.count()) {
        timeval now{};
        gettimeofday(&now, nullptr);
        const int64_t micros = now.tv_sec * 1000000LL + now.tv_usec - age.count() * 1000;
        const uint32_t seconds = htonl(static_cast<uint32_t>(micros / 1000000));
        const uint32_t rest = htonl(static_cast<uint32_t>(micros % 1000000));
        std::memcpy(&message[8], &seconds, 4);
        std::memcpy(&message[16], &rest, 4);
    }
    return message;
}

// The same datagram behind an IPv4 header, as a raw socket delivers it.
std::vector<unsigned char> withIpHeader(const std::vector<unsigned char>& icmp, uint8_t ttl) {
    std::vector<unsigned char> datagram(20, 0);
    datagram[0] = 0x45;
    datagram[8] = ttl;
    datagram[9] = 1;  // ICMP
    datagram.insert(datagram.end(), icmp.begin(), icmp.end());
    return datagram;
}

int feed(PingWorker& worker, std::vector<unsigned char> datagram, msghdr* msg = nullptr) {
    timeval now{};
    gettimeofday(&now, nullptr);
    return worker.proc_v4(reinterpret_cast<char*>(datagram.data()), static_cast<long>(datagram.size()), msg,
                          &now);
}

// The summary of five requests without a reply: only the loss line.
void expectFiveLost(const PingStatus& status) {
    EXPECT_EQ(status.sent, 5);
    EXPECT_EQ(status.received, 0);
    EXPECT_DOUBLE_EQ(status.loss_rate, 1);
    EXPECT_EQ(status.res, "\n5 packets transmitted,0 packets received,lossRate=100.000000%.\n ");
    EXPECT_TRUE(status.rtts.empty());
    EXPECT_TRUE(status.ttls.empty());
}

bool icmpSocketOpens(std::string* why) {
    PingWorker::SocketKind kind;
    const int fd = PingWorker::openIcmpSocket(&kind);
    if (fd < 0) {
        *why =
            "no ICMP socket opens here: datagram sockets need net.ipv4.ping_group_range to hold this "
            "group, raw sockets need root";
        return false;
    }
    ::close(fd);
    return true;
}

TEST(PingWorkerTest, EchoRequestLayoutAndChecksum) {
    PingWorker worker;
    const auto message = request(worker);
    ASSERT_EQ(message.size(), 64u);  // 8 + DATALEN 56
    EXPECT_EQ(message[0], 8);
    EXPECT_EQ(message[1], 0);
    const auto pid = static_cast<uint16_t>(getpid() & 0xffff);
    EXPECT_EQ(std::memcmp(&message[4], &pid, 2), 0);  // the processor's byte order
    EXPECT_EQ(seqOf(message), 0);
    EXPECT_EQ(foldedSum(message.data(), 64), 0xffff);  // the checksum folds to zero
    EXPECT_EQ(message[12] | message[13] | message[14] | message[15], 0);
    EXPECT_TRUE(std::all_of(message.begin() + 24, message.end(), [](unsigned char b) { return b == 0xA5; }));

    timeval now{};
    gettimeofday(&now, nullptr);
    uint32_t seconds;
    std::memcpy(&seconds, &message[8], 4);
    EXPECT_LE(static_cast<uint32_t>(now.tv_sec) - ntohl(seconds), 1u);

    EXPECT_EQ(seqOf(request(worker)), 1);
    PingWorker second;
    EXPECT_EQ(seqOf(request(second)), 0);  // every worker starts at 0
}

TEST(PingWorkerTest, OddLengthMessageChecksum) {
    const int32_t saved = DATALEN;
    DATALEN = 17;
    PingWorker worker;
    const auto message = request(worker);
    DATALEN = saved;
    ASSERT_EQ(message.size(), 25u);
    EXPECT_EQ(foldedSum(message.data(), 25), 0xffff);
}

TEST(PingWorkerTest, RepliesAreSortedIntoUsableTimeoutAndIgnored) {
    kotest::CoreLogCapture log;
    PingWorker worker;
    ASSERT_EQ(worker.prepareSendAddr("127.0.0.1"), 0);
    const auto first = request(worker);
    const auto second = request(worker);

    auto echoRequest = first;  // our own request, as a raw socket on loopback sees it too
    auto unsent = replyTo(second);
    unsent[7] = 9;
    auto shortReply = replyTo(first);
    shortReply.resize(20);

    const struct {
        const char* what;
        std::vector<unsigned char> datagram;
        int matched;
    } cases[] = {
        {"usable", replyTo(first, 3ms), 1},
        {"round trip of 20 s", replyTo(second, 20000ms), 1},
        {"echo request", echoRequest, 0},
        {"sequence never sent", unsent, 0},
        {"too short to be ICMP", std::vector<unsigned char>(7, 0), 0},
        {"too short for the send time", shortReply, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(feed(worker, c.datagram), c.matched) << c.what;

    PingStatus status;
    worker.getPingStatus(status);
    EXPECT_EQ(status.received, 1);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l == "not enough data to compute RTT"; }));
}

TEST(PingWorkerTest, RawDatagramsAreMatchedByIdentifierAndSource) {
    PingWorker worker;
    worker.setSocketKind(PingWorker::SocketKind::kRaw);
    ASSERT_EQ(worker.prepareSendAddr("127.0.0.1"), 0);
    const auto sent = request(worker);

    auto foreign = replyTo(sent, 2ms);
    foreign[4] ^= 0xff;  // another process's identifier
    EXPECT_EQ(feed(worker, withIpHeader(foreign, 64)), 0);

    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    EXPECT_EQ(feed(worker, withIpHeader(replyTo(sent, 2ms), 64), &msg), 0);  // not the target

    inet_pton(AF_INET, "127.0.0.1", &from.sin_addr);
    EXPECT_EQ(feed(worker, withIpHeader(replyTo(sent, 2ms), 61), &msg), 1);
    EXPECT_EQ(feed(worker, {0x45, 0, 0}), 0);  // shorter than an IPv4 header
}

// Summaries of runs whose requests went nowhere (no socket: each send fails
// and still counts) and whose replies are fed by hand. A twin worker of the
// same process makes the requests the replies answer: same identifier, same
// sequence numbers.
class PingWorkerStatusTest : public ::testing::Test {
protected:
    void run(int sent, const std::vector<std::chrono::milliseconds>& ages, uint8_t ttl = 64) {
        worker.setSocketKind(PingWorker::SocketKind::kRaw);
        ASSERT_EQ(worker.prepareSendAddr("127.0.0.1"), 0);
        PingWorker twin;
        std::vector<std::vector<unsigned char>> requests;
        for (int i = 0; i < sent; ++i) {
            worker.send();
            requests.push_back(request(twin));
        }
        for (std::size_t i = 0; i < ages.size(); ++i)
            ASSERT_EQ(feed(worker, withIpHeader(replyTo(requests[i], ages[i]), ttl)), 1);
        worker.getPingStatus(status);
    }
    PingWorker worker;
    PingStatus status;
};

TEST_F(PingWorkerStatusTest, FiveUsableReplies) {
    run(5, {1ms, 2ms, 3ms, 4ms, 5ms}, 61);
    EXPECT_EQ(status.sent, 5);
    EXPECT_EQ(status.received, 5);
    EXPECT_DOUBLE_EQ(status.loss_rate, 0);
    EXPECT_EQ(status.rtts.size(), 5u);
    EXPECT_EQ(status.ttls, std::vector<int32_t>(5, 61));
    EXPECT_GE(status.minrtt, 1.0);
    EXPECT_GE(status.maxrtt, 5.0);
    EXPECT_LT(status.maxrtt, 1000.0);
    EXPECT_NEAR(status.avgrtt,
                (status.rtts[0] + status.rtts[1] + status.rtts[2] + status.rtts[3] + status.rtts[4]) / 5,
                1e-9);
    EXPECT_EQ(status.res.rfind("64 bytes from 127.0.0.1: seq=0, ttl=61, rtt=", 0), 0u) << status.res;
    EXPECT_NE(status.res.find("seq=4, ttl=61"), std::string::npos);
    EXPECT_NE(status.res.find("\n5 packets transmitted,5 packets received,lossRate=0.000000%.\n  MaxRTT="),
              std::string::npos)
        << status.res;
    EXPECT_NE(status.res.find(" ms, MinRTT="), std::string::npos);
    EXPECT_NE(status.res.find(" ms, AverageRTT="), std::string::npos);
}

TEST_F(PingWorkerStatusTest, ReplyOfTenSecondsOrMoreCountsAsLost) {
    run(2, {2ms, 20000ms});
    EXPECT_EQ(status.received, 1);
    EXPECT_DOUBLE_EQ(status.loss_rate, 0.5);
    EXPECT_EQ(status.ttls, (std::vector<int32_t>{64, 9999}));
    ASSERT_EQ(status.rtts.size(), 2u);
    EXPECT_EQ(status.rtts[1], 100000.0);
    EXPECT_NE(status.res.find("Request timeout for seq=1\n"), std::string::npos) << status.res;
    EXPECT_DOUBLE_EQ(status.maxrtt, status.minrtt);  // only the usable reply counts
}

TEST_F(PingWorkerStatusTest, NoReplyLeavesOnlyTheLossLine) {
    run(5, {});
    expectFiveLost(status);
    EXPECT_EQ(status.minrtt, 0);
}

TEST_F(PingWorkerStatusTest, NothingSentGivesAnEmptyText) {
    run(0, {});
    EXPECT_EQ(status.sent, 0);
    EXPECT_EQ(status.res, "");
    EXPECT_STREQ(status.ip, "127.0.0.1");
}

TEST(PingWorkerRunTest, UnresolvedOrIpv6OnlyHostSendsNothing) {
    for (const char* host : {"no-such-host.invalid", "::1"}) {
        PingWorker worker;
        worker.setSecondLength(kShortSecond);
        EXPECT_EQ(worker.runPing(host, 5, 1, 1, 0), -1) << host;
        PingStatus status;
        worker.getPingStatus(status);
        EXPECT_EQ(status.sent, 0) << host;
        EXPECT_EQ(status.received, 0) << host;
        EXPECT_STREQ(status.ip, "") << host;
        EXPECT_EQ(status.res, "") << host;
    }
}

TEST(PingWorkerRunTest, PacketSizeSetsThePayloadLength) {
    const int32_t saved = DATALEN;
    PingWorker worker;
    worker.setSecondLength(kShortSecond);
    worker.runPing("no-such-host.invalid", 1, 1, 1, 24);
    EXPECT_EQ(DATALEN, 16);
    worker.runPing("no-such-host.invalid", 1, 1, 1, 0);  // 0 keeps it
    EXPECT_EQ(DATALEN, 16);
    worker.runPing("no-such-host.invalid", 1, 1, 1, 5000);  // out of range keeps it
    EXPECT_EQ(DATALEN, 16);
    DATALEN = saved;
}

// ---- real runs on loopback ----

TEST(PingWorkerE2E, FiveRepliesFromLoopback) {
    std::string why;
    if (!icmpSocketOpens(&why)) GTEST_SKIP() << why;
    PingWorker worker;
    worker.setSecondLength(kShortSecond);
    EXPECT_EQ(worker.runPing("127.0.0.1", 5, 1, 200, 0), 0);
    PingStatus status;
    worker.getPingStatus(status);
    EXPECT_EQ(status.sent, 5);
    EXPECT_EQ(status.received, 5);
    EXPECT_DOUBLE_EQ(status.loss_rate, 0);
    EXPECT_STREQ(status.ip, "127.0.0.1");
    ASSERT_EQ(status.rtts.size(), 5u);
    ASSERT_EQ(status.ttls.size(), 5u);
    for (int ttl : status.ttls) EXPECT_GT(ttl, 0);
    EXPECT_LE(status.minrtt, status.avgrtt);
    EXPECT_LE(status.avgrtt, status.maxrtt);
    EXPECT_GT(status.minrtt, 0);

    std::size_t replyLines = 0;
    for (std::size_t at = 0; (at = status.res.find(" bytes from 127.0.0.1: seq=", at)) != std::string::npos;
         ++at)
        ++replyLines;
    EXPECT_EQ(replyLines, 5u) << status.res;
    EXPECT_NE(status.res.find("\n5 packets transmitted,5 packets received,lossRate=0.000000%.\n  MaxRTT="),
              std::string::npos)
        << status.res;
}

TEST(PingWorkerE2E, NoReplyWithinTheTimeout) {
    std::string why;
    if (!icmpSocketOpens(&why)) GTEST_SKIP() << why;
    PingWorker worker;
    worker.setSecondLength(kShortSecond);
    // Sends to the broadcast address are refused (no SO_BROADCAST): they
    // still count, and no reply can come.
    EXPECT_EQ(worker.runPing("255.255.255.255", 5, 1, 10, 0), -1);
    PingStatus status;
    worker.getPingStatus(status);
    expectFiveLost(status);
}

}  // namespace
}  // namespace kocore::netchecker
