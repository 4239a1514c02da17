// Receiving chat messages: the notify object field by field, the recipient
// checks, the acknowledgement rule, and the fillers' differences.
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using ko::KOIMSMsgNotifyObject;

constexpr std::int64_t kReceiveUser = 1001;

std::string receiveNotice(const std::string& method, const std::string& headers,
                          const std::string& body = {}) {
    std::string text = "msg 1.0 N 9\r\nmethod:" + method + "\r\n" + headers;
    if (!body.empty()) text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n";
    return text + "\r\n" + body;
}

ko::KOIMSPacket receivePacket(const std::string& text) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(text.data(), static_cast<std::int32_t>(text.size()));
    return packet;
}

class KOIMSMsgReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(kReceiveUser);
        client->router().registerModule("msg", module);
    }
    void feed(const std::string& text) {
        client->deliver(text);
        client->waitIdle();
    }
    std::vector<std::string> sentAcks() const {
        std::vector<std::string> acks;
        for (const auto& sent : client->sent()) acks.push_back(sent.bytes);
        return acks;
    }
    std::shared_ptr<KOIMSMsgNotifyObject> onlyMessage() const {
        const auto events = client->events();
        if (events.size() != 1) return nullptr;
        if (auto temporary = std::any_cast<std::shared_ptr<ko::KOIMSTMsgNotifyObject>>(&events[0]->data()))
            return *temporary;
        return std::any_cast<std::shared_ptr<KOIMSMsgNotifyObject>>(events[0]->data());
    }

    std::shared_ptr<kotest::StubIMSClient> client =
        std::make_shared<kotest::StubIMSClient>(std::make_shared<ko::ManualClock>());
    std::shared_ptr<ko::KOIMSMessageModule> module = std::make_shared<ko::KOIMSMessageModule>(client);
};

TEST_F(KOIMSMsgReceiveTest, NotifyFillsEveryFieldAndDispatchesBeforeItsAcknowledgement) {
    std::size_t eventsWhenAcked = 0;
    client->setPeer([this, &eventsWhenAcked](const std::string&) {
        eventsWhenAcked = client->events().size();
        return std::vector<std::string>{};
    });
    feed(receiveNotice(
        "msg_notify",
        "Code:200\r\ntype:1\r\nto:1001\r\nfrom:2002\r\nZANTOID:z-2\r\nfrom_sub:3\r\ntime:7\r\n"
        "basemsgid:11\r\nmsgid:12\r\nsubid:1\r\nnextsubid:2\r\ns_basemsgid:900\r\ns_msgid:901\r\n"
        "s_msgid2:902\r\ntaskid:5\r\nmid:13\r\nunreceived:4\r\nlast_mid:14\r\nwaitack:1\r\n"
        "sys_sess:s\r\nis_cancel:256\r\nat_all:1\r\nfollow_uids:8;9\r\nflag:0\r\nat_uids:3003\r\n"
        "unread_count:6\r\n",
        "<msg/>"));
    const auto message = onlyMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(client->events()[0]->module(), "msg");
    EXPECT_EQ(client->events()[0]->function(), "msg_notify");
    EXPECT_EQ(message->ackCode(), 200);
    EXPECT_EQ(message->chatType(), 1);
    EXPECT_EQ(message->toUID(), 1001);
    EXPECT_EQ(message->fromUID(), 2002);
    EXPECT_EQ(message->zantoUid(), "z-2");
    EXPECT_EQ(message->fromSub(), 3);
    EXPECT_EQ(message->time(), 7000);
    EXPECT_EQ(message->baseMsgID(), 11);
    EXPECT_EQ(message->msgID(), 12);
    EXPECT_EQ(message->subID(), 1);
    EXPECT_EQ(message->nextSubID(), 2);
    EXPECT_EQ(message->sBasemsgid(), 900);
    EXPECT_EQ(message->sMsgid(), 901);
    EXPECT_EQ(message->sMsgid2(), 902);
    EXPECT_EQ(message->taskId(), 0);      // msg_sync only
    EXPECT_EQ(message->unReceived(), 0);  // embedded packets only
    EXPECT_EQ(message->mid(), 13);
    EXPECT_EQ(message->lastMId(), 14);
    EXPECT_EQ(message->waitack(), 1);
    EXPECT_EQ(message->sysSess(), "s");
    EXPECT_FALSE(message->isCancel());  // the low 8 bits of 256
    EXPECT_TRUE(message->isAtAll());
    EXPECT_EQ(message->followUids(), "8;9");
    EXPECT_EQ(message->atUids(), "3003");
    EXPECT_EQ(message->unread_count(), 6);
    EXPECT_EQ(message->body(), "<msg/>");

    // The acknowledgement, sent after the event, names the sender and carries the header's milliseconds.
    EXPECT_EQ(eventsWhenAcked, 1u);
    ASSERT_EQ(sentAcks().size(), 1u);
    EXPECT_EQ(sentAcks()[0],
              "msg 1.3 R 1\r\nmethod:msg_ack\r\nfrom_platform:4\r\ntype:1\r\nuid:1001\r\nfrom:1001\r\n"
              "from_sub:0\r\nto:2002\r\nto_sub:0\r\nContent-Length:59\r\nContent-Type:text\r\n\r\n"
              "<acks><ack id=\"7\" s_basemsgid=\"900\" s_msgid2=\"902\"/></acks>");
}

TEST_F(KOIMSMsgReceiveTest, AcknowledgementFollowsFlagBitAndWaitackPerChatType) {
    struct Row {
        int type;
        std::string extra;
        bool acked;
    };
    const Row rows[] = {
        {1, "flag:1\r\n", true},     {2, "flag:1\r\n", true},
        {4, "flag:1\r\n", true},     {6, "flag:3\r\n", true},
        {7, "flag:1\r\n", false},    {8, "flag:1\r\n", false},
        {1, "waitack:1\r\n", true},  {4, "waitack:2\r\n", true},
        {7, "waitack:1\r\n", true},  {2, "waitack:1\r\n", false},
        {6, "waitack:1\r\n", false}, {1, "waitack:0\r\n", false},
        {1, "flag:2\r\n", false},    {1, "", false},
    };
    for (const Row& row : rows) {
        auto stub = std::make_shared<kotest::StubIMSClient>(std::make_shared<ko::ManualClock>());
        stub->setCurrentUserID(kReceiveUser);
        stub->router().registerModule("msg", std::make_shared<ko::KOIMSMessageModule>(stub));
        stub->deliver(receiveNotice("msg_notify", "type:" + std::to_string(row.type) +
                                                      "\r\nto:1001\r\nfrom:5\r\ntime:9\r\n" + row.extra));
        stub->waitIdle();
        EXPECT_EQ(stub->events().size(), 1u) << row.type << " " << row.extra;
        EXPECT_EQ(stub->sent().size(), row.acked ? 1u : 0u) << row.type << " " << row.extra;
    }
}

TEST_F(KOIMSMsgReceiveTest, OneToOneMessagesForAnotherUserAreDroppedWithAWarning) {
    kotest::LogCapture log;
    feed(receiveNotice("msg_notify", "type:1\r\nto:5\r\nfrom:6\r\nwaitack:1\r\nflag:1\r\n"));
    feed(receiveNotice("msg_notify", "type:4\r\nto:5\r\nfrom:6\r\nwaitack:1\r\n"));
    EXPECT_TRUE(client->events().empty());
    EXPECT_TRUE(client->sent().empty());
    int warnings = 0;
    for (const auto& line : log.lines())
        if (line.message.find("不是发送给自己的消息，直接丢弃：resultObj.toUID=5, resultObj.chatType=") !=
            std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 2);

    // A group message names the group, not the user: it is taken.
    feed(receiveNotice("msg_notify", "type:2\r\nto:5\r\nfrom:6\r\n"));
    ASSERT_TRUE(onlyMessage());
    EXPECT_EQ(onlyMessage()->toUID(), 5);
}

TEST_F(KOIMSMsgReceiveTest, MessageWithoutTimeIsAcknowledgedWithAnEmptyAckList) {
    feed(receiveNotice("msg_notify", "type:1\r\nto:1001\r\nfrom:6\r\nwaitack:1\r\n"));
    ASSERT_TRUE(onlyMessage());
    EXPECT_EQ(onlyMessage()->time(), 0);
    EXPECT_EQ(onlyMessage()->waitack(), 1);
    EXPECT_FALSE(onlyMessage()->body());
    ASSERT_EQ(sentAcks().size(), 1u);
    EXPECT_NE(sentAcks()[0].find("\r\n\r\n<acks/>"), std::string::npos) << sentAcks()[0];
}

TEST_F(KOIMSMsgReceiveTest, SyncReadsTaskIdAndIsTakenOnlyFromTheCurrentUser) {
    kotest::LogCapture log;
    feed(receiveNotice("msg_sync", "type:1\r\nto:7\r\nfrom:1001\r\ntaskid:44\r\nwaitack:1\r\nflag:1\r\n"));
    ASSERT_TRUE(onlyMessage());
    EXPECT_EQ(onlyMessage()->taskId(), 44);
    EXPECT_EQ(client->events()[0]->function(), "msg_sync");
    EXPECT_TRUE(client->sent().empty());  // never acknowledged

    feed(receiveNotice("msg_sync", "type:1\r\nto:1001\r\nfrom:7\r\ntaskid:45\r\n"));
    EXPECT_EQ(client->events().size(), 1u);
    bool warned = false;
    for (const auto& line : log.lines())
        warned |= line.level == ko::PlatformLog::kWarning &&
                  line.message.find("msg_sync of another sender dropped: from=7") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(KOIMSMsgReceiveTest, TemporarySessionCarriesVerifyTextsAndSkipsMentions) {
    feed(receiveNotice("tmsg_request",
                       "type:4\r\nto:1001\r\nfrom:8\r\nv_code:c1\r\nv_time:t1\r\nv_period:p1\r\nv_url:u1\r\n"
                       "at_uids:3\r\nfollow_uids:4\r\nwaitack:1\r\n"));
    const auto message = onlyMessage();
    ASSERT_TRUE(message);
    const auto temporary = std::dynamic_pointer_cast<ko::KOIMSTMsgNotifyObject>(message);
    ASSERT_TRUE(temporary);
    EXPECT_EQ(temporary->verifyCode(), "c1");
    EXPECT_EQ(temporary->verifyTime(), "t1");
    EXPECT_EQ(temporary->verifyPeriod(), "p1");
    EXPECT_EQ(temporary->verifyURL(), "u1");
    EXPECT_EQ(temporary->atUids(), "");
    EXPECT_EQ(temporary->followUids(), "");
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(KOIMSMsgReceiveTest, AckNoticeIsOnlyLogged) {
    feed(receiveNotice("msg_ack_notify", "type:1\r\n"));
    EXPECT_TRUE(client->events().empty());
    EXPECT_TRUE(client->sent().empty());
}

TEST(KOIMSMsgNotifyObjectTest, OfflineFillerReadsUnreceivedAndLeavesMentionsEmpty) {
    const auto packet = receivePacket(receiveNotice(
        "msg_notify",
        "type:2\r\nto:1\r\nfrom:2\r\nat_uids:3\r\nfollow_uids:4\r\nunreceived:9\r\ntaskid:8\r\n"));
    KOIMSMsgNotifyObject message;
    message.updateMsgNotifyFromOffliePacket(packet);
    EXPECT_EQ(message.atUids(), "");
    EXPECT_EQ(message.followUids(), "4");
    EXPECT_EQ(message.unReceived(), 9);
    EXPECT_EQ(message.taskId(), 0);
    EXPECT_EQ(message.waitack(), -1);
    EXPECT_EQ(message.unread_count(), -1);
    EXPECT_EQ(message.ackCode(), -1);
}

TEST(KOIMSMsgNotifyObjectTest, DescriptionsShowIdsAndTheDebugOneCutsTheBodyAt200Characters) {
    const std::string body(120, 'a');
    const std::string wide(380, 'b');
    const std::string longBody = body + "中" + wide;  // 501 characters, more bytes
    const auto packet = receivePacket(receiveNotice(
        "msg_notify", "Code:200\r\ntype:1\r\nto:1\r\nfrom:2\r\ns_basemsgid:3\r\ns_msgid2:4\r\ntime:5\r\n",
        longBody));
    KOIMSMsgNotifyObject message;
    message.fill(packet, KOIMSMsgNotifyObject::Filler::kNotify);
    EXPECT_EQ(message.description(), "ackcode=200 chatType=1 to=1 from=2 sbasemsgid=3 sMsgid2=4 ctime=5000");
    const std::string shown = body + "中" + std::string(79, 'b');
    EXPECT_EQ(message.debugDescription(),
              "ackcode=200 chatType=1 to=1 from=2 sbasemsgid=3 sMsgid2=4 body=" + shown + " ctime=5000");
}

}  // namespace
