// Signals between clients through the in-process loopback server: the real
// IM client and core on one side, and on the other a second link of the
// core's socket (one IM client per process), entered in the server's user
// directory by hand. A common-list change is announced to the user's other
// connection both ways, and a direct-file offer goes from one user to
// another with the answer coming back.
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSFileMoudle.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSCloudItem.h"
#include "Biz/IMS/KoIMSListMessages.h"
#include "Biz/IMS/KoIMSUserCommListChangeNotify.h"
#include "Biz/interfaces/KOIMSObserver.h"
#include "FileResponder.h"
#include "IMNetManager/KoSocket.h"
#include "LoopbackClientLogin.h"
#include "RecordingIMSObserver.h"
#include "SecondLinkDelegate.h"
#include "UserResponder.h"
#include "platform/OperationQueue.h"
#include "records/DataCenter.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::FileResponder;
using ko::imserver::UserResponder;

constexpr std::int64_t kPeerSignalsBob = 10002;

class PeerSignalsItem final : public ko::KoIMSCloudItem {
public:
    explicit PeerSignalsItem(std::string id) : m_id(std::move(id)) {}
    std::string uniqueId() const override { return m_id; }
    std::string getBase64JsonData() const override { return "e30="; }
    void updateWithBase64JsonData(const std::string&) override {}

private:
    std::string m_id;
};

class KOIMSPeerSignalsSessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        UserResponder::install(loopback.server, users);
        FileResponder::install(loopback.server, files);
        ASSERT_NE(loopback.server.start(), 0);
        int loginCode = -1;
        client = kotest::loopbackClient(loopback, timeouts, loginCode);
        ASSERT_EQ(loginCode, 200);
        client->setObserver(observer);
    }
    void TearDown() override {
        second.close();
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }

    // Opens the second link and enters it in the directory as `uid`.
    void openSecondLink(const std::string& uid) {
        ASSERT_TRUE(second.open(loopback.server, {0, uid, uid == "10002" ? "bob" : "alice", "second"}));
    }
    int sendOnSecondLink(const std::string& packet) { return second.send(packet); }
    std::optional<std::string> secondLinkReceived(const std::string& prefix) {
        return second.received(prefix);
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<UserResponder> users = std::make_shared<UserResponder>();
    std::shared_ptr<FileResponder> files = std::make_shared<FileResponder>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<kotest::RecordingIMSObserver> observer = std::make_shared<kotest::RecordingIMSObserver>();
    std::shared_ptr<ko::KOIMSClient> client;
    kotest::SecondLink second;
};

TEST_F(KOIMSPeerSignalsSessionE2E, AListChangeIsAnnouncedToTheUsersOtherConnection) {
    openSecondLink(std::to_string(kotest::kLoopbackUser));
    if (HasFatalFailure()) return;

    auto request = std::make_shared<ko::KoIMSUserCommListAppendRequest>();
    request->setListType(9);
    request->setListItems(
        {std::make_shared<ko::KoIMSListAppendItem>(std::make_shared<PeerSignalsItem>("c1"), -1),
         std::make_shared<ko::KoIMSListAppendItem>(std::make_shared<PeerSignalsItem>("c2"), -1)});
    kotest::CountDown done{1};
    std::shared_ptr<ko::KoIMSUserCommListAppendResponse> response;
    client->userModule()->userCommListAppendWithParam(
        request, [&](const std::shared_ptr<ko::KoIMSUserCommListAppendResponse>& r, const ko::Error&) {
            response = r;
            done.arrive();
        });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->ackCode(), 200);
    EXPECT_EQ(response->flag(), 1);
    ASSERT_EQ(response->listItems().size(), 2u);
    EXPECT_EQ(response->listItems()[1]->unique_id(), "c2");
    EXPECT_EQ(response->listItems()[1]->item_id(), 2);
    const auto pushed = secondLinkReceived("user 1.0 N");
    ASSERT_TRUE(pushed);
    EXPECT_NE(pushed->find("method:list_change\r\n"), std::string::npos) << *pushed;
    EXPECT_NE(pushed->find(R"(<list list_type="9" flag="1"/>)"), std::string::npos) << *pushed;

    // A change made on the other connection reaches the client as an event.
    const std::string body = R"(<list list_type="9" local_flag="1"><item id="1"/></list>)";
    ASSERT_NE(sendOnSecondLink("user 1.0 R 5\r\nmethod:list_item_delete\r\nuid:10001\r\nContent-Length:" +
                               std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body),
              0);
    const auto change = observer->waitFor("list_change");
    ASSERT_TRUE(change);
    const auto notice = std::any_cast<std::shared_ptr<ko::KoIMSUserCommListChangeNotify>>(change->data());
    EXPECT_EQ(notice->listType(), 9);
    EXPECT_EQ(notice->flag(), 2);
    EXPECT_EQ(users->commonList("10001", 9).entries.size(), 1u);
}

TEST_F(KOIMSPeerSignalsSessionE2E, AFileOfferReachesTheReceiverAndTheAnswerComesBack) {
    openSecondLink(std::to_string(kPeerSignalsBob));
    if (HasFatalFailure()) return;

    auto offer = std::make_shared<ko::KoIMSFileSendRequest>();
    offer->setFromId(kotest::kLoopbackUser);
    offer->setTargetId(kPeerSignalsBob);
    offer->setFid("fid-1");
    offer->setName("report.pdf");
    offer->setType("pdf");
    offer->setFileSize(123456);
    kotest::CountDown sent{1};
    std::shared_ptr<ko::KOIMSPacket> ack;
    client->fileModule()->fileRequest(offer,
                                      [&](const std::shared_ptr<ko::KOIMSPacket>& p, const ko::Error&) {
                                          ack = p;
                                          sent.arrive();
                                      });
    ASSERT_TRUE(sent.waitFor());
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->getResponseCode(), 200);
    const auto offered = secondLinkReceived("file 3.0 N");
    ASSERT_TRUE(offered);
    EXPECT_NE(offered->find("method:send_notify\r\n"), std::string::npos) << *offered;
    EXPECT_NE(offered->find("to:10002\r\n"), std::string::npos) << *offered;
    EXPECT_NE(offered->find(R"(fid="fid-1" name="report.pdf" type="pdf" size="123456" autoRetry="0")"),
              std::string::npos)
        << *offered;

    // The receiver agrees; its answer reaches the sender as an event.
    const std::string body = R"(<file_transfer fid="fid-1"/>)";
    ASSERT_NE(sendOnSecondLink("file 3.0 R 9\r\nmethod:send_ack\r\nuid:10002\r\nfrom:10002\r\nto:10001\r\n"
                               "type:agree\r\nContent-Length:" +
                               std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body),
              0);
    const auto agreed = observer->waitFor("send_ack_notify");
    ASSERT_TRUE(agreed);
    EXPECT_EQ(agreed->module(), "file");
    const auto reply = std::any_cast<std::shared_ptr<ko::KoIMSFileSendAckRequest>>(agreed->data());
    EXPECT_TRUE(reply->isAgree());
    EXPECT_EQ(reply->fid(), "fid-1");
    EXPECT_EQ(reply->fromId(), kPeerSignalsBob);
    EXPECT_EQ(reply->targetId(), kotest::kLoopbackUser);
    EXPECT_EQ(files->methods(), (std::vector<std::string>{"send", "send_ack"}));
}

}  // namespace
