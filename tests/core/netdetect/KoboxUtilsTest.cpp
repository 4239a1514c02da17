// The pre-login exchange against the loopback pre-login peer: the request as
// the server opens it, every result code, answers in pieces, answers of the
// wrong type or size, and the overall deadline. One "second" of the
// exchange's time-outs is shortened to kSecond, so no test waits for them.
#include "netdetect/KoboxUtils.h"

#include "PreLoginPeer.h"
#include "core/CoreLogCapture.h"
#include "core/TransportTestKit.h"
#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kocore::kobox {
namespace {

using namespace std::chrono_literals;
using ko::imserver::PreLoginPeer;
using ko::imserver::PreLoginReply;
using ko::imserver::PreLoginRequest;

constexpr std::chrono::milliseconds kSecond = 40ms;

class KoboxUtilsE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(peer.start(), 0); }

    // One exchange with "first"/"second" against the peer (or `port`).
    int exchange(int capacity = 64, int port = 0, const std::string& first = "first",
                 const std::string& second = "second") {
        KoboxUtils utils;
        utils.setSecondLength(kSecond);
        out.assign(static_cast<std::size_t>(std::max(capacity, 1)), 'X');
        const auto start = std::chrono::steady_clock::now();
        const int result = utils.preKoBoxLogin("127.0.0.1", port ? port : peer.port(), first.c_str(),
                                               second.c_str(), out.data(), capacity);
        took = std::chrono::steady_clock::now() - start;
        return result;
    }
    void answerWith(PreLoginReply reply) {
        peer.setHandler([reply](const PreLoginRequest&) { return reply; });
    }
    static PreLoginReply answer(uint32_t result, std::string text) {
        PreLoginReply reply;
        reply.result = result;
        reply.text = std::move(text);
        return reply;
    }

    PreLoginPeer peer{kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())};
    std::string out;
    std::chrono::steady_clock::duration took{};
};

TEST_F(KoboxUtilsE2E, ServerResultAndAnswerText) {
    answerWith(answer(7, "welcome"));
    EXPECT_EQ(exchange(16), 7);
    EXPECT_EQ(out, std::string("welcome") + std::string(9, '\0'));  // zero-filled to the capacity

    const auto request = peer.requests.waitFor(1);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->opened);
    EXPECT_EQ(request->text, "1.0.0.0,first,second");
    EXPECT_EQ(request->header.ctFlag, 0x507u);
    EXPECT_EQ(request->header.nSrcDataLen, request->frame.size() - 40);
    EXPECT_EQ(request->header.nZipDataLen, request->header.nSrcDataLen);
    EXPECT_EQ(request->header.nDestDataLen, request->header.nSrcDataLen);
    EXPECT_EQ(request->header.nSrcDataLen, 128u + 32u);  // sealed key + two blocks of text
    EXPECT_EQ(request->header.nLogIdLow | request->header.nIsPb | request->header.nDestType, 0u);
}

TEST_F(KoboxUtilsE2E, AnswerInPiecesIsReadOnceWhole) {
    PreLoginReply reply = answer(0x01020304, std::string(300, 'p'));  // a frame of 40 + 320 bytes
    reply.pieceSize = 7;
    reply.pieceGap = 2ms;
    answerWith(reply);
    EXPECT_EQ(exchange(300), 0x01020304);
    EXPECT_EQ(out, std::string(300, 'p'));  // exactly the capacity: no terminating zero
}

TEST_F(KoboxUtilsE2E, ResultOnlyAnswer) {
    answerWith(answer(5, ""));
    EXPECT_EQ(exchange(4), 5);
    EXPECT_EQ(out, std::string(4, '\0'));
}

TEST_F(KoboxUtilsE2E, AnswerLongerThanTheBufferIsRefused) {
    answerWith(answer(1, std::string(9, 'a')));
    EXPECT_EQ(exchange(8), kPreLoginAnswerTooLong);
    EXPECT_EQ(out, std::string(8, 'X'));  // untouched
}

TEST_F(KoboxUtilsE2E, MissingOrOutOfRangeArguments) {
    char buffer[8];
    KoboxUtils utils;
    const int port = peer.port();
    const struct {
        const char* host;
        int port;
        const char* first;
        const char* second;
        char* out;
        int capacity;
    } cases[] = {
        {nullptr, port, "a", "b", buffer, 8},         {"127.0.0.1", 0, "a", "b", buffer, 8},
        {"127.0.0.1", -1, "a", "b", buffer, 8},       {"127.0.0.1", 65536, "a", "b", buffer, 8},
        {"127.0.0.1", port, nullptr, "b", buffer, 8}, {"127.0.0.1", port, "a", nullptr, buffer, 8},
        {"127.0.0.1", port, "a", "b", nullptr, 8},    {"127.0.0.1", port, "a", "b", buffer, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils.preKoBoxLogin(c.host, c.port, c.first, c.second, c.out, c.capacity),
                  kPreLoginBadArgument);
    EXPECT_EQ(preKoBoxLogin("127.0.0.1", 0, "a", "b", buffer, 8), kPreLoginBadArgument);
    EXPECT_EQ(peer.requests.count(), 0u);
}

TEST_F(KoboxUtilsE2E, RequestLongerThan4096BytesIsRefusedBeforeConnecting) {
    // "1.0.0.0," + first + "," + second: 4,096 bytes exactly still goes out.
    const std::string fits(4096 - 9 - 1, 'f');
    EXPECT_EQ(exchange(64, 0, fits, "s"), 0);
    ASSERT_TRUE(peer.requests.waitFor(1));
    EXPECT_EQ(peer.requests.all()[0].text.size(), 4096u);

    EXPECT_EQ(exchange(64, 0, fits + "f", "s"), kPreLoginBadArgument);
    EXPECT_EQ(peer.requests.count(), 1u);
}

TEST_F(KoboxUtilsE2E, ConnectFailures) {
    kotest::RefusedPort refused;
    EXPECT_EQ(exchange(64, refused.port()), kPreLoginSendFailed);
    kotest::SilentListener silent;  // never accepts: the 4-second connect time-out
    EXPECT_EQ(exchange(64, silent.port()), kPreLoginSendFailed);
    EXPECT_GE(took, kSecond * KoboxUtils::kConnectTimeoutSec);
}

TEST_F(KoboxUtilsE2E, LinkErrors) {
    PreLoginReply oversized = answer(1, std::string(1000, 'o'));  // 1,008 bytes after the fill
    PreLoginReply otherType = answer(1, "x");
    otherType.closeAfter = true;
    PreLoginReply requestType = otherType;
    otherType.messageType = 22;
    requestType.messageType = 20;
    PreLoginReply close;
    close.action = PreLoginReply::kClose;
    PreLoginReply silence;
    silence.action = PreLoginReply::kSilence;
    const struct {
        const char* what;
        PreLoginReply reply;
    } cases[] = {
        {"answer over 1,000 bytes", oversized},    {"answer of type 22", otherType},
        {"answer of type 20", requestType},        {"closed without an answer", close},
        {"no answer: the read time-out", silence},
    };
    for (const auto& c : cases) {
        answerWith(c.reply);
        EXPECT_EQ(exchange(), kPreLoginLinkError) << c.what;
        EXPECT_LT(took, kSecond * KoboxUtils::kReadTimeoutSec * 2) << c.what;
    }
}

TEST_F(KoboxUtilsE2E, TricklingServerMeetsTheDeadline) {
    // A frame announcing 500 bytes that arrives one byte every half second and
    // lacks its last byte: the first byte ends the read time-out, and the
    // frame would not complete before many deadlines had passed.
    PreLoginReply trickle;
    trickle.action = PreLoginReply::kRaw;
    trickle.raw = PreLoginPeer::frame(21, std::vector<uint8_t>(500, 1));
    trickle.raw.pop_back();
    trickle.pieceSize = 1;
    trickle.pieceGap = kSecond / 2;
    answerWith(trickle);
    EXPECT_EQ(exchange(), kPreLoginLinkError);
    EXPECT_GE(took, kSecond * KoboxUtils::kDeadlineSec);
    EXPECT_LT(took, kSecond * KoboxUtils::kDeadlineSec * 3);
}

TEST_F(KoboxUtilsE2E, AnswersThatCarryNoResult) {
    PreLoginReply empty;
    empty.action = PreLoginReply::kRaw;
    empty.raw = PreLoginPeer::frame(21, {});
    PreLoginReply tooShort = empty;
    tooShort.raw = PreLoginPeer::frame(21, std::vector<uint8_t>(3, 0));
    answerWith(empty);
    EXPECT_EQ(exchange(), kPreLoginNoKey);  // decrypted to nothing
    answerWith(tooShort);
    EXPECT_EQ(exchange(), kPreLoginNoAnswer);  // under the four bytes of a result
}

TEST_F(KoboxUtilsE2E, ExchangesOnSeveralThreadsAtOnce) {
    peer.setHandler([](const PreLoginRequest& request) {
        PreLoginReply reply;
        reply.result = static_cast<uint32_t>(request.text.size());
        reply.text = request.text.substr(8);
        return reply;
    });
    std::array<int, 4> results{};
    std::array<std::string, 4> answers;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            char buffer[32];
            const std::string first = "user" + std::to_string(i);
            results[i] = preKoBoxLogin("127.0.0.1", peer.port(), first.c_str(), "pw", buffer, sizeof buffer);
            answers[i] = buffer;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(answers[i], "user" + std::to_string(i) + ",pw");
        EXPECT_EQ(results[i], static_cast<int>(answers[i].size() + 8));
    }
}

TEST(KoboxUtilsTest, RequestFrameLayout) {
    KoboxUtils utils;
    std::vector<char> buffer(KoboxUtils::kFrameBuffer);
    int length = 0;
    ASSERT_EQ(utils.getRequestString("a", "b", buffer, length), 0);
    EXPECT_EQ(length, 40 + 128 + 16);
    const auto header = IMV1Header::read(buffer.data());
    EXPECT_EQ(header.nVer, 0x00010000u);
    EXPECT_EQ(header.nTag, 0x494D5631u);
    EXPECT_EQ(header.messageType(), 20u);
    EXPECT_EQ(header.conFlag(), 7u);
    EXPECT_FALSE(header.isEncrypted());
    EXPECT_FALSE(header.isCompressed());

    std::vector<char> small(100);
    EXPECT_EQ(utils.getRequestString("a", "b", small, length), kPreLoginSendFailed);
}

}  // namespace
}  // namespace kocore::kobox
