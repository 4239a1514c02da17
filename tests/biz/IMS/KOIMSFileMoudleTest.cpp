// The "file" module against the stub client: the three signals byte for
// byte, the completion passed on unchanged, and the three notices as events.
#include "Biz/IMS/KOIMSFileMoudle.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "StubIMSClient.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::KOIMSFileMoudle;

class KOIMSFileMoudleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setNextSeq(7);
        client->router().registerModule(KOIMSFileMoudle::kCommand, module);
    }
    // The one event raised by delivering `bytes`.
    std::shared_ptr<ko::KOIMSEventImpl> eventOf(const std::string& bytes) {
        const auto before = client->events().size();
        client->deliver(bytes);
        client->waitIdle();
        const auto events = client->events();
        EXPECT_EQ(events.size(), before + 1);
        return events.size() > before ? events.back() : nullptr;
    }

    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>();
    std::shared_ptr<KOIMSFileMoudle> module = std::make_shared<KOIMSFileMoudle>(client);
};

TEST_F(KOIMSFileMoudleTest, TheThreeSignalsAreWrittenByteForByte) {
    auto offer = std::make_shared<ko::KoIMSFileSendRequest>();
    offer->setFromId(1001);
    offer->setTargetId(2002);
    offer->setFid("f-1");
    offer->setName("a & b.txt");
    offer->setType("txt");
    offer->setFileSize(5000000000LL);
    offer->setIsAutoRetry(true);
    module->fileRequest(offer, nullptr);
    offer->setIsAutoRetry(false);
    module->fileRequest(offer, nullptr);

    auto answer = std::make_shared<ko::KoIMSFileSendAckRequest>();
    answer->setFromId(2002);
    answer->setTargetId(1001);
    answer->setFid("f-1");
    answer->setIsAgree(true);
    module->fileRequestAck(answer, nullptr);
    answer->setIsAgree(false);
    module->fileRequestAck(answer, nullptr);

    auto cancel = std::make_shared<ko::KoIMSFileCancelRequest>();
    cancel->setFromId(1001);
    cancel->setTargetId(2002);
    cancel->setFid("f-1");
    module->fileCancel(cancel, nullptr);

    const std::string frame = "\r\nuid:1001\r\n";
    const std::string offerBody =
        R"(<file_transfer fid="f-1" name="a &amp; b.txt" type="txt" size="5000000000" autoRetry="1"/>)";
    const std::string ackBody = R"(<file_transfer fid="f-1"/>)";
    const auto length = [](const std::string& body) {
        return "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body;
    };
    std::string offerBody0 = offerBody;
    offerBody0.replace(offerBody0.find("autoRetry=\"1\""), 13, "autoRetry=\"0\"");
    const std::vector<std::string> expected = {
        "file 3.0 R 7\r\nmethod:send" + frame + "from:1001\r\nto:2002\r\n" + length(offerBody),
        "file 3.0 R 8\r\nmethod:send" + frame + "from:1001\r\nto:2002\r\n" + length(offerBody0),
        "file 3.0 R 9\r\nmethod:send_ack" + frame + "from:2002\r\nto:1001\r\ntype:agree\r\n" +
            length(ackBody),
        "file 3.0 R 10\r\nmethod:send_ack" + frame + "from:2002\r\nto:1001\r\ntype:reject\r\n" +
            length(ackBody),
        "file 3.0 R 11\r\nmethod:cancel" + frame + "from:1001\r\nto:2002\r\nfid:f-1\r\n\r\n",
    };
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sent[i].bytes, expected[i]) << i;
}

TEST_F(KOIMSFileMoudleTest, ACancelWhileTheLinkIsDownCompletesWithTheClientsError) {
    client->setLinkUp(false);
    kotest::CountDown done{1};
    ko::Error error;
    std::shared_ptr<ko::KOIMSPacket> packet = std::make_shared<ko::KOIMSPacket>();
    module->fileCancel(std::make_shared<ko::KoIMSFileCancelRequest>(),
                       [&](const std::shared_ptr<ko::KOIMSPacket>& p, const ko::Error& e) {
                           packet = p;
                           error = e;
                           done.arrive();
                       });
    ASSERT_TRUE(done.waitFor());
    EXPECT_FALSE(packet);
    EXPECT_EQ(error.domain, "Server");
    EXPECT_EQ(error.code, -1);
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(KOIMSFileMoudleTest, AMissingRecordSendsNothing) {
    ko::Error error;
    module->fileRequest(nullptr,
                        [&](const std::shared_ptr<ko::KOIMSPacket>&, const ko::Error& e) { error = e; });
    EXPECT_EQ(error.code, -1);
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(KOIMSFileMoudleTest, AnOfferNoticeBecomesAnEvent) {
    struct Row {
        const char* what;
        std::string body;
        const char* fid;
        std::int64_t size;
        bool autoRetry;
    };
    const std::vector<Row> rows = {
        {"whole", R"(<file_transfer fid="f" name="n" type="t" size="12" autoRetry="1"/>)", "f", 12, true},
        {"body no XML", "<file_transfer fid=", "", 0, false},
        {"no body", "", "", 0, false},
        {"attributes missing", "<x/>", "", 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto event = eventOf(kotest::stubNotice("file", "send_notify", {"from:5", "to:6"}, row.body));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->module(), "file");
        EXPECT_EQ(event->function(), "send_notify");
        const auto offer = std::any_cast<std::shared_ptr<ko::KoIMSFileSendRequest>>(event->data());
        EXPECT_EQ(offer->fromId(), 5);
        EXPECT_EQ(offer->targetId(), 6);
        EXPECT_EQ(offer->fid(), row.fid);
        EXPECT_EQ(offer->fileSize(), row.size);
        EXPECT_EQ(offer->isAutoRetry(), row.autoRetry);
    }
}

TEST_F(KOIMSFileMoudleTest, AnAnswerIsAgreedOnlyByTheWordAgree) {
    for (const auto& [type, agreed] : std::vector<std::pair<std::string, bool>>{
             {"agree", true}, {"reject", false}, {"Agree", false}, {"", false}}) {
        SCOPED_TRACE(type);
        std::vector<std::string> headers = {"from:6", "to:5"};
        if (!type.empty()) headers.push_back("type:" + type);
        const auto event =
            eventOf(kotest::stubNotice("file", "send_ack_notify", headers, R"(<file_transfer fid="f"/>)"));
        ASSERT_TRUE(event);
        const auto answer = std::any_cast<std::shared_ptr<ko::KoIMSFileSendAckRequest>>(event->data());
        EXPECT_EQ(answer->isAgree(), agreed);
        EXPECT_EQ(answer->fid(), "f");
        EXPECT_EQ(answer->fromId(), 6);
    }
}

TEST_F(KOIMSFileMoudleTest, ACancelNoticeTakesTheFileIdFromItsHeader) {
    auto event = eventOf(kotest::stubNotice("file", "cancel_notify", {"from:6", "to:5", "fid:f9"}, ""));
    ASSERT_TRUE(event);
    auto cancel = std::any_cast<std::shared_ptr<ko::KoIMSFileCancelRequest>>(event->data());
    EXPECT_EQ(cancel->fid(), "f9");
    EXPECT_EQ(cancel->targetId(), 5);
    event = eventOf(kotest::stubNotice("file", "cancel_notify", {}, ""));
    ASSERT_TRUE(event);
    cancel = std::any_cast<std::shared_ptr<ko::KoIMSFileCancelRequest>>(event->data());
    EXPECT_EQ(cancel->fid(), "");
    EXPECT_EQ(cancel->fromId(), 0);
}

}  // namespace
