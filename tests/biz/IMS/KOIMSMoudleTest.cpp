// The module conventions through the stub client: requests that cannot leave,
// answers mapped to errors, time-outs, and notifications routed by command
// word and method through each module's handler table.
#include "Biz/IMS/KOIMSMoudle.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// An error-only command and one notification, as a module writes them.
class MoudleTestModule : public ko::KOIMSMoudle {
public:
    explicit MoudleTestModule(std::weak_ptr<ko::IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
        registerHandler("blk", [this](const std::shared_ptr<ko::KOIMSPacket>& packet) { blk(packet); });
    }

    void block(std::int64_t target, std::function<void(const ko::Error&)> result) {
        const auto owner = client();
        if (!owner) return result(clientGoneError("blk"));
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine("cm", owner->getNextSeq(), false, 1);
        packet->addHeader("method", "blk");
        packet->addLonglongHeader("to", target);
        packet->endHeader();
        owner->sendPacket(packet, [result](const std::shared_ptr<ko::KOIMSPacket>& answer,
                                           const ko::Error& error) { result(errorOfAnswer(answer, error)); });
    }

    void blk(const std::shared_ptr<ko::KOIMSPacket>& packet) {
        dispatchEvent(*packet, packet->getLonglongHeader("uid", 0));
    }
    // A method the table does not list: the server cannot reach it.
    void shutdownEverything(const std::shared_ptr<ko::KOIMSPacket>&) { ++unexpectedCalls; }
    int unexpectedCalls = 0;
};

struct ErrorResult {
    kotest::CountDown done{1};
    ko::Error error;
    std::thread::id thread;
    std::function<void(const ko::Error&)> block() {
        return [this](const ko::Error& e) {
            error = e;
            thread = std::this_thread::get_id();
            done.arrive();
        };
    }
};

class KOIMSMoudleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->router().registerModule("cm", module);
    }
    std::string answerTo(const std::string& request, const std::string& headers) {
        ko::KOIMSPacket packet;
        packet.parseFromBuffer(request.data(), static_cast<std::int32_t>(request.size()));
        return "cm 1.0 A " + std::to_string(packet.getSeqNum()) + "\r\nmethod:blk\r\n" + headers + "\r\n";
    }

    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>(clock);
    std::shared_ptr<MoudleTestModule> module = std::make_shared<MoudleTestModule>(client);
};

TEST_F(KOIMSMoudleTest, LinkDownSendsNothingKeepsNothingAndCompletesLaterElsewhere) {
    client->setLinkUp(false);
    ErrorResult result;
    module->block(5, result.block());
    ASSERT_TRUE(result.done.waitFor());
    EXPECT_EQ(result.error.domain, "Server");
    EXPECT_EQ(result.error.code, -1);
    EXPECT_NE(result.thread, std::this_thread::get_id());
    EXPECT_TRUE(client->sent().empty());
    EXPECT_EQ(client->router().pendingCount(), 0u);
}

TEST_F(KOIMSMoudleTest, ShutDownOrGoneClientCompletesAtOnceOnTheCallersThread) {
    client->shutdown();
    ErrorResult shutDown;
    module->block(5, shutDown.block());
    EXPECT_TRUE(shutDown.done.isDone());
    EXPECT_EQ(shutDown.error, ko::Error("Server", -1));
    EXPECT_EQ(shutDown.thread, std::this_thread::get_id());

    auto orphan = std::make_shared<MoudleTestModule>(std::weak_ptr<ko::IKOIMSClient>());
    ErrorResult gone;
    orphan->block(5, gone.block());
    EXPECT_TRUE(gone.done.isDone());
    EXPECT_EQ(gone.error.domain, "Server");
    EXPECT_EQ(gone.error.code, -1);
    EXPECT_EQ(orphan->currentUserID(), 0);
    EXPECT_EQ(module->currentUserID(), 1001);
}

TEST_F(KOIMSMoudleTest, AnswerCodesMapToErrorsOfTheModuleDomain) {
    const std::pair<std::string, ko::Error> cases[] = {
        {"Code:200\r\n", ko::Error()},
        {"Code:404\r\n", ko::KOIMSMoudle::errorForResponseCode(404)},
        {"other:1\r\n", ko::KOIMSMoudle::errorForResponseCode(-1)},
    };
    for (const auto& [headers, expected] : cases) {
        client->setPeer([&, headers = headers](const std::string& bytes) {
            return std::vector<std::string>{answerTo(bytes, headers)};
        });
        ErrorResult result;
        module->block(5, result.block());
        ASSERT_TRUE(result.done.waitFor());
        EXPECT_EQ(result.error, expected) << headers;
        EXPECT_EQ(client->router().pendingCount(), 0u);
    }
    EXPECT_EQ(ko::KOIMSMoudle::errorForResponseCode(404).domain, "com.zanto.ko");
    EXPECT_EQ(ko::KOIMSMoudle::errorForResponseCode(404).code, 404);
}

TEST_F(KOIMSMoudleTest, NoAnswerTimesOutAndALateAnswerIsDropped) {
    ErrorResult result;
    module->block(5, result.block());
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->router().pendingCount(), 1u);
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(result.done.waitFor());
    EXPECT_EQ(result.error.domain, "com.zanto");
    EXPECT_EQ(result.error.code, -100);
    EXPECT_EQ(client->router().pendingCount(), 0u);

    kotest::LogCapture log;
    client->deliver(answerTo(client->sent()[0].bytes, "Code:200\r\n"));
    client->waitIdle();
    EXPECT_EQ(result.error.code, -100);
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message.find("answer without a pending request") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(KOIMSMoudleTest, NotificationsBecomeEventsAndUnknownWordsAreDroppedAndLogged) {
    kotest::LogCapture log;
    client->deliver("cm 1.0 N 9\r\nmethod:blk\r\nuid:77\r\n\r\n");
    client->deliver("cm 1.0 N 10\r\nmethod:shutdownEverything\r\n\r\n");
    client->deliver("cm 1.0 N 11\r\nmethod:blk:\r\n\r\n");
    client->deliver("nomodule 1.0 N 12\r\nmethod:blk\r\n\r\n");
    client->deliver("CM 1.0 N 13\r\nmethod:blk\r\n\r\n");  // words match exactly
    client->waitIdle();

    const auto events = client->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->module(), "cm");
    EXPECT_EQ(events[0]->function(), "blk");
    EXPECT_EQ(std::any_cast<std::int64_t>(events[0]->data()), 77);
    EXPECT_EQ(module->unexpectedCalls, 0);
    int dropped = 0;
    for (const auto& line : log.lines())
        dropped += line.message.find("does not handle method") != std::string::npos ||
                   line.message.find("no module for command") != std::string::npos;
    EXPECT_EQ(dropped, 4);
    EXPECT_TRUE(module->respondsToMethod("blk"));
    EXPECT_FALSE(module->respondsToMethod("shutdownEverything"));
}

TEST_F(KOIMSMoudleTest, OneModuleUnderTwoWordsSeesTheWordAsReceived) {
    client->router().registerModule("cmGroup", module);
    client->deliver("cmGroup 1.0 N 9\r\nmethod:blk\r\nuid:1\r\n\r\n");
    client->waitIdle();
    ASSERT_EQ(client->events().size(), 1u);
    EXPECT_EQ(client->events()[0]->module(), "cmGroup");
}

TEST_F(KOIMSMoudleTest, AServersRequestIsAnsweredWithItsSequenceAndCode200) {
    ko::KOIMSPacket request;
    const std::string bytes = "addrinfo 1.0 R 4000000000\r\nmethod:query_addr\r\n\r\n";
    request.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    class Answering : public ko::KOIMSMoudle {
    public:
        using KOIMSMoudle::answerPacketFor;
        using KOIMSMoudle::KOIMSMoudle;
    };
    EXPECT_EQ(Answering::answerPacketFor(request, 1)->getPacketBuffer(),
              "addrinfo 1.0 A 4000000000\r\nmethod:query_addr\r\ncode:200\r\n\r\n");
}

}  // namespace
