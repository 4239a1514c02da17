// The first-line packet and the process-wide sequence counter. Every test runs
// in a process of its own, so the counter starts at 0 in each.
#include "IMProtocol/xmpp/IMPacket.h"

#include "support/GuardedBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kocore {
namespace {

TEST(IMPacketTest, SequenceCounterStartsAtZero) {
    EXPECT_EQ(IMPacket::generateSeqNum(), 0u);
    EXPECT_EQ(IMPacket::generateSeqNum(), 1u);
    EXPECT_EQ(IMPacket::generateSeqNum(), 2u);
}

TEST(IMPacketTest, SequenceNumbersAreUniqueAcrossThreads) {
    constexpr int kThreads = 8, kPerThread = 20000;
    std::vector<std::vector<unsigned>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&got, t] {
            got[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) got[t].push_back(IMPacket::generateSeqNum());
        });
    }
    for (std::thread& t : threads) t.join();

    std::vector<unsigned> all;
    for (const auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a number was handed out twice";
    EXPECT_EQ(all.back() - all.front(), unsigned(kThreads * kPerThread - 1));
}

struct FirstLineCase {
    const char* label;
    std::string input;
    int rc;
    std::string command, version;
    bool ack;
    uint32_t seq;
};

TEST(IMPacketTest, ParseFromBufferTakesExactlyFourSpaceSeparatedTokens) {
    const std::vector<FirstLineCase> cases = {
        {"acknowledgement", "msg 1.0 A 42\r\nTo: 1\r\n\r\nbody", 1, "msg", "1.0", true, 42},
        {"lower-case notification", "user 2 n 7\r\n", 1, "user", "2", false, 7},
        {"request", "msg 1.0 r 3\r\n", 1, "msg", "1.0", false, 3},
        {"type judged by its first byte", "msg 1.0 Ack 3\r\n", 1, "msg", "1.0", true, 3},
        {"sequence as atoi reads it", "msg 1.0 R 12x\r\n", 1, "msg", "1.0", false, 12},
        {"non-numeric sequence is 0", "msg 1.0 R abc\r\n", 1, "msg", "1.0", false, 0},
        {"full 32-bit sequence", "msg 1.0 R 4294967295\r\n", 1, "msg", "1.0", false, 4294967295u},
        {"no CR LF", "msg 1.0 R 1", 0, "", "", false, 0},
        {"LF alone is no line end", "msg 1.0 R 1\n", 0, "", "", false, 0},
        {"CR at the end of the buffer", "msg 1.0 R 1\r", 0, "", "", false, 0},
        {"three tokens", "msg 1.0 R\r\n", 0, "", "", false, 0},
        {"double space gives an empty token", "msg  1.0 R 1\r\n", 0, "", "", false, 0},
        {"trailing space gives a fifth token", "msg 1.0 R 1 \r\n", 0, "", "", false, 0},
        {"empty type token", "msg 1.0  1\r\n", 0, "", "", false, 0},
        {"unknown type", "msg 1.0 X 1\r\n", 0, "", "", false, 0},
        {"empty buffer", "", 0, "", "", false, 0},
    };
    for (const FirstLineCase& c : cases) {
        SCOPED_TRACE(c.label);
        kotest::GuardedBuffer buffer(c.input);
        IMPacket packet;
        ASSERT_EQ(packet.parseFromBuffer(buffer.chars(), int(buffer.size())), c.rc);
        EXPECT_EQ(packet.getCmd(), c.command);
        EXPECT_EQ(packet.getVersion(), c.version);
        EXPECT_EQ(packet.isAck(), c.ack);
        EXPECT_EQ(packet.getSeqNum(), c.seq);
        if (c.rc == 1) {
            EXPECT_EQ(packet.firstLine(), c.input.substr(0, c.input.find("\r\n")));
            EXPECT_TRUE(packet.headerLines().empty());
            EXPECT_TRUE(packet.body().empty());
        }
    }
}

TEST(IMPacketTest, ParseFromBufferRefusesNullAndNegativeLengths) {
    IMPacket packet;
    EXPECT_EQ(packet.parseFromBuffer(nullptr, 10), 0);
    EXPECT_EQ(packet.parseFromBuffer("a b R 1\r\n", -1), 0);
}

IMPacket packetWithHeaders(const std::vector<std::string>& lines) {
    IMPacket packet;
    packet.setFirstLine("msg 1.0 A 1");
    packet.setHeaderLines(lines);
    return packet;
}

TEST(IMPacketTest, GetHeaderMatchesNameWithoutCaseAndKeepsLeadingSpace) {
    IMPacket packet = packetWithHeaders({"From: 7", "Tox: 9", "To", "To: 42\r\n", "to: 43", "CODE:200"});
    EXPECT_EQ(packet.getHeader("to"), " 42");
    EXPECT_EQ(packet.getHeader("TO"), " 42");
    EXPECT_EQ(packet.getHeader("from"), " 7");
    EXPECT_EQ(packet.getHeader("missing"), "");
    EXPECT_EQ(packet.getHeader("T"), "");
    EXPECT_EQ(packet.getTargetID(), 42);
    EXPECT_EQ(packet.getResponseCode(), 200);
}

TEST(IMPacketTest, NumericHeadersDefaultAndClamp) {
    IMPacket none = packetWithHeaders({"From: 1"});
    EXPECT_EQ(none.getTargetID(), 0);
    EXPECT_EQ(none.getResponseCode(), -1);

    IMPacket empty = packetWithHeaders({"Code:", "To:"});
    EXPECT_EQ(empty.getResponseCode(), 0);  // present but not a number
    EXPECT_EQ(empty.getTargetID(), 0);

    IMPacket huge = packetWithHeaders({"Code: 99999999999999999999999", "To: -99999999999"});
    EXPECT_EQ(huge.getResponseCode(), INT_MAX);
    EXPECT_EQ(huge.getTargetID(), INT_MIN);
}

TEST(IMPacketTest, RTrimDropsTrailingLineEndsUnlessThatIsAll) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc\r\n", "abc"}, {"abc\n\r\n\r", "abc"}, {"a\r\nb", "a\r\nb"},
        {" a ", " a "},     {"\r\n", "\r\n"},       {"\n", "\n"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string s = in;
        EXPECT_EQ(IMPacket::RTrim(s), out);
        EXPECT_EQ(s, out);
    }
}

TEST(IMPacketTest, GetPacketBufferReportsLengthThenCopies) {
    IMPacket packet;
    ASSERT_EQ(packet.parseFromBuffer("msg 1.0 R 5\r\n", 13), 1);
    packet.setHeaderLines({"To: 2", "Content-Length:4"});
    packet.setBody("body");
    const std::string expected = "msg 1.0 R 5\r\nTo: 2\r\nContent-Length:4\r\n\r\nbody";

    int len = -1;
    ASSERT_TRUE(packet.getPacketBuffer(nullptr, len));
    ASSERT_EQ(len, int(expected.size()));
    std::vector<unsigned char> out(static_cast<std::size_t>(len));
    int copied = 0;
    ASSERT_TRUE(packet.getPacketBuffer(out.data(), copied));
    EXPECT_EQ(copied, len);
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);

    IMPacket emptyPacket;
    ASSERT_TRUE(emptyPacket.getPacketBuffer(nullptr, len));
    EXPECT_EQ(len, 4);  // CR LF after the empty first line, then the empty line
}

TEST(IMPacketTest, FetchFieldSkipsSpacesAndStopsAtLineEnds) {
    struct Case {
        std::string text;
        int start;
        bool found;
        int begin, end;
    };
    const std::vector<Case> cases = {
        {"msg 1.0 R", 0, true, 0, 3}, {"msg 1.0 R", 3, true, 4, 7}, {"  ab\r\n", 0, true, 2, 4},
        {"ab\tc d", 0, true, 0, 4},   {"ab   ", 2, false, 5, 5},    {"", 0, false, 0, 0},
        {"abc", 3, false, 3, 3},      {"abc", 4, false, 4, 4},      {"abc", -1, false, -1, -1},
        {"\r\nabc", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.start));
        kotest::GuardedBuffer buffer(c.text);
        int begin = 99, end = 99;
        EXPECT_EQ(IMPacket::fetchField(buffer.data(), int(buffer.size()), c.start, &begin, &end), c.found);
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.end);
    }
}

TEST(IMPacketTest, EndHeaderAnswersOne) {
    IMPacket packet;
    EXPECT_EQ(packet.endHeader(), 1);
}

}  // namespace
}  // namespace kocore
