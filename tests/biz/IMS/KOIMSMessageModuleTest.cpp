// Sending chat messages: the packets byte for byte, the answers read from the
// loopback server's "msg" responder (asked in memory through the stub), and
// every packet re-read by the core's parser.
#include "Biz/IMS/KOIMSMessageModule.h"

#include "Biz/IMS/KOIMSMsgAckObject.h"
#include "Biz/IMS/KOIMSMsgRequestObject.h"
#include "Biz/IMS/KOIMSMsgRequestResponse.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSTMsgRequestObject.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "MsgResponder.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::KOIMSMsgRequestObject;
using ko::KOIMSMsgRequestResponse;

constexpr std::int64_t kUser = 1001;
constexpr std::int64_t kModuleServerMs = 1'700'000'000'123;

std::shared_ptr<KOIMSMsgRequestObject> chatMessage() {
    auto request = std::make_shared<KOIMSMsgRequestObject>();
    request->setChatType(1);
    request->setToUID(2002);
    request->setTime(1700000000000);
    request->setBaseMsgID(11);
    request->setMsgID(12);
    request->setSubID(0);
    request->setNextSubID(0);
    request->setBody("<msg><txt c=\"hi\"/></msg>");
    return request;
}

// Header lines of a packet text, without the command line and body.
std::vector<std::string> headerLines(const std::string& bytes) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet.headers();
}

struct Answer {
    kotest::CountDown done{1};
    std::shared_ptr<KOIMSMsgRequestResponse> response;
    std::shared_ptr<ko::KOIMSResponseObject> ack;
    ko::Error error;
    ko::KOIMSMessageModule::MsgRequestResult block() {
        return [this](const std::shared_ptr<KOIMSMsgRequestResponse>& r, const ko::Error& e) {
            response = r;
            error = e;
            done.arrive();
        };
    }
    ko::KOIMSMessageModule::AckResult ackBlock() {
        return [this](const std::shared_ptr<ko::KOIMSResponseObject>& r, const ko::Error& e) {
            ack = r;
            error = e;
            done.arrive();
        };
    }
};

class KOIMSMessageModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(kUser);
        client->setNextSeq(57);
        responder->setSessionUser(kUser);
        client->setPeer([this](const std::string& bytes) {
            std::vector<std::string> answers;
            if (auto answer = responder->answer(bytes)) answers.push_back(std::move(*answer));
            return answers;
        });
    }
    void TearDown() override {
        // Whatever this layer wrote, the core reads the same way.
        for (const auto& sent : client->sent()) {
            kocore::IMPacketHeader core;
            unsigned consumed = 0;
            ASSERT_EQ(core.parse(sent.bytes.data(), static_cast<unsigned>(sent.bytes.size()), consumed), 0)
                << sent.bytes;
            ko::KOIMSPacket ours;
            ours.parseFromBuffer(sent.bytes.data(), static_cast<std::int32_t>(sent.bytes.size()));
            EXPECT_EQ(core.command(), ours.wsCmd());
            EXPECT_EQ(core.version(), ours.wsVersion());
            EXPECT_EQ(core.sequence(), ours.getSeqNum());
            EXPECT_EQ(core.params().size(), ours.headers().size());
            for (const auto& [name, value] : core.params()) EXPECT_EQ(ours.getHeader(name), value) << name;
            EXPECT_EQ(sent.bytes.substr(consumed), ours.getContent());
        }
    }

    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>(clock);
    std::shared_ptr<ko::imserver::MsgResponder> responder =
        std::make_shared<ko::imserver::MsgResponder>([] { return kModuleServerMs; });
    ko::KOIMSMessageModule module{client};
};

TEST_F(KOIMSMessageModuleTest, MessageRequestIsWrittenWithMentionsAndFlagAfterTheBody) {
    auto request = chatMessage();
    request->setAtUids("3003,4004");
    request->setAtAll("1");
    request->setFlag(2);
    Answer answer;
    module.messageMsgRequestWithParam(request, answer.block());
    ASSERT_TRUE(answer.done.waitFor());
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->sent()[0].destination, 0);
    EXPECT_EQ(client->sent()[0].bytes,
              "msg 1.5 R 57\r\n"
              "method:msg_request\r\n"
              "from_platform:4\r\n"
              "type:1\r\n"
              "uid:1001\r\n"
              "from:1001\r\n"
              "to:2002\r\n"
              "time:1700000000000\r\n"
              "basemsgid:11\r\n"
              "msgid:12\r\n"
              "subid:0\r\n"
              "nextsubid:0\r\n"
              "Content-Length:24\r\n"
              "Content-Type:text\r\n"
              "at_uids:3003,4004\r\n"
              "at_all:1\r\n"
              "flag:2\r\n"
              "\r\n"
              "<msg><txt c=\"hi\"/></msg>");

    ASSERT_FALSE(answer.error);
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->ackCode(), 200);
    EXPECT_EQ(answer.response->sBasemsgid(), kModuleServerMs << 20);
    EXPECT_EQ(answer.response->sMsgid2(), 1);
    EXPECT_EQ(answer.response->unread_count(), 1);
    EXPECT_EQ(answer.response->flag(), 2);
    EXPECT_EQ(answer.response->risk_hint(), "");
    EXPECT_EQ(client->router().pendingCount(), 0u);

    // The server's counter fills the low 20 bits of the next id.
    Answer second;
    module.messageMsgRequestWithParam(chatMessage(), second.block());
    ASSERT_TRUE(second.done.waitFor());
    EXPECT_EQ(second.response->sBasemsgid(), (kModuleServerMs << 20) | 1);
    EXPECT_EQ(second.response->unread_count(), 2);
}

TEST_F(KOIMSMessageModuleTest, EmptyMentionsAndBodyLeaveTheirLinesOutButFlagStays) {
    auto request = chatMessage();
    request->setBody("");
    Answer answer;
    module.messageMsgRequestWithParam(request, answer.block());
    ASSERT_TRUE(answer.done.waitFor());
    const auto lines = headerLines(client->sent()[0].bytes);
    EXPECT_EQ(lines.back(), "flag:0");
    EXPECT_EQ(lines.size(), 12u);
    for (const auto& line : lines) {
        EXPECT_FALSE(line.starts_with("at_")) << line;
        EXPECT_FALSE(line.starts_with("Content-")) << line;
    }
    EXPECT_TRUE(client->sent()[0].bytes.ends_with("flag:0\r\n\r\n"));
}

TEST_F(KOIMSMessageModuleTest, MentionValuesLoseLineBreaks) {
    auto request = chatMessage();
    request->setAtUids("1\r\n2\n3");
    Answer answer;
    module.messageMsgRequestWithParam(request, answer.block());
    ASSERT_TRUE(answer.done.waitFor());
    const auto lines = headerLines(client->sent()[0].bytes);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "at_uids:123"), lines.end());
}

TEST_F(KOIMSMessageModuleTest, PublicAccountMessagesTakeThePublicAccountLink) {
    auto request = chatMessage();
    request->setChatType(7);
    Answer sent;
    module.messageMsgRequestWithParam(request, sent.block());
    ASSERT_TRUE(sent.done.waitFor());
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->sent()[0].destination, 1);

    client->setPublicAccountLinkUp(false);
    Answer refused;
    module.messageMsgRequestWithParam(request, refused.block());
    ASSERT_TRUE(refused.done.waitFor());
    EXPECT_EQ(refused.error, ko::Error("Server", -1));
    EXPECT_FALSE(refused.response);
    EXPECT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->router().pendingCount(), 0u);
}

TEST_F(KOIMSMessageModuleTest, TemporarySessionMessageCarriesTheVerifyHeadersThatAreSet) {
    auto request = std::make_shared<ko::KOIMSTMsgRequestObject>();
    request->setChatType(4);
    request->setToUID(2002);
    request->setTime(5);
    request->setBody("<msg/>");
    request->setAtUids("9");
    request->setAtAll("1");
    request->setVerifyURL("https://verify.example/v");
    request->setVerifyTime("1700000000");
    request->setVerifyCode("ab12");
    Answer answer;
    module.messageTMsgRequestWithParam(request, answer.block());
    ASSERT_TRUE(answer.done.waitFor());
    EXPECT_EQ(client->sent()[0].bytes,
              "msg 1.4 R 57\r\nmethod:tmsg_request\r\nfrom_platform:4\r\ntype:4\r\nuid:1001\r\nfrom:1001\r\n"
              "to:2002\r\ntime:5\r\nbasemsgid:0\r\nmsgid:0\r\nsubid:0\r\nnextsubid:0\r\n"
              "v_url:https://verify.example/v\r\nv_time:1700000000\r\nv_code:ab12\r\n"
              "Content-Length:6\r\nContent-Type:text\r\nflag:0\r\n\r\n<msg/>");
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->ackCode(), 200);
    EXPECT_EQ(answer.response->sBasemsgid(), kModuleServerMs << 20);
    EXPECT_FALSE(answer.response->error_msg());
}

TEST_F(KOIMSMessageModuleTest, AcknowledgementWritesOneAckPerPositiveTimestamp) {
    auto ack = std::make_shared<ko::KOIMSMsgAckObject>();
    ack->setChatType(1);
    ack->setFromSub(3);
    ack->setToUID(2002);
    ack->setToSub(4);
    ack->setSBasemsgid(900);
    ack->setSMsgid2(901);
    ack->setMsgTimestamps({17, 0, -5, 18});
    Answer answer;
    module.messageMsgAckWithParam(ack, answer.ackBlock());
    ASSERT_TRUE(answer.done.waitFor());
    const std::string body =
        "<acks><ack id=\"17\" s_basemsgid=\"900\" s_msgid2=\"901\"/><ack id=\"18\" s_basemsgid=\"900\" "
        "s_msgid2=\"901\"/></acks>";
    EXPECT_EQ(client->sent()[0].bytes,
              "msg 1.3 R 57\r\nmethod:msg_ack\r\nfrom_platform:4\r\ntype:1\r\nuid:1001\r\nfrom:1001\r\n"
              "from_sub:3\r\nto:2002\r\nto_sub:4\r\nContent-Length:" +
                  std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body);
    ASSERT_TRUE(answer.ack);
    EXPECT_EQ(answer.ack->ackCode(), 200);

    ack->setMsgTimestamps({0, 0});
    ack->setChatType(7);
    Answer empty;
    module.messageMsgAckWithParam(ack, empty.ackBlock());
    ASSERT_TRUE(empty.done.waitFor());
    EXPECT_TRUE(client->sent()[1].bytes.ends_with("Content-Length:7\r\nContent-Type:text\r\n\r\n<acks/>"));
    EXPECT_EQ(client->sent()[1].destination, 1);
}

TEST_F(KOIMSMessageModuleTest, AnswerDefaultsAndServerTextsAreRead) {
    const std::pair<std::string, std::function<void(const KOIMSMsgRequestResponse&)>> cases[] = {
        {"Code:200\r\n",
         [](const KOIMSMsgRequestResponse& r) {
             EXPECT_EQ(r.ackCode(), 200);
             EXPECT_EQ(r.sBasemsgid(), 0);
             EXPECT_EQ(r.sMsgid2(), 0);
             EXPECT_EQ(r.unread_count(), -1);
             EXPECT_EQ(r.risk_hint(), "");
             EXPECT_FALSE(r.error_msg());
             EXPECT_FALSE(r.error_msg_en());
         }},
        {"Code:451\r\nerror_msg:\xE6\x8B\x92\xE7\xBB\x9D\r\nerror_msg_en:refused\r\nrisk_hint:check the "
         "link\r\n"
         "s_basemsgid:5\r\ns_msgid2:6\r\nunread_count:7\r\n",
         [](const KOIMSMsgRequestResponse& r) {
             EXPECT_EQ(r.ackCode(), 451);
             EXPECT_EQ(r.error_msg(), "\xE6\x8B\x92\xE7\xBB\x9D");
             EXPECT_EQ(r.error_msg_en(), "refused");
             EXPECT_EQ(r.risk_hint(), "check the link");
             EXPECT_EQ(r.sBasemsgid(), 5);
             EXPECT_EQ(r.sMsgid2(), 6);
             EXPECT_EQ(r.unread_count(), 7);
         }},
        {"other:1\r\n", [](const KOIMSMsgRequestResponse& r) { EXPECT_EQ(r.ackCode(), -1); }},
    };
    for (const auto& [headers, check] : cases) {
        client->setPeer([headers = headers](const std::string& bytes) {
            ko::KOIMSPacket request;
            request.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            return std::vector<std::string>{"msg 1.5 A " + std::to_string(request.getSeqNum()) +
                                            "\r\nmethod:msg_request\r\n" + headers + "\r\n"};
        });
        Answer answer;
        module.messageMsgRequestWithParam(chatMessage(), answer.block());
        ASSERT_TRUE(answer.done.waitFor());
        ASSERT_TRUE(answer.response) << headers;
        check(*answer.response);
    }
}

TEST_F(KOIMSMessageModuleTest, ARequestInSomebodyElsesNameIsRefusedWithA4xxCode) {
    client->setCurrentUserID(666);
    Answer answer;
    module.messageMsgRequestWithParam(chatMessage(), answer.block());
    ASSERT_TRUE(answer.done.waitFor());
    ASSERT_TRUE(answer.response);
    EXPECT_EQ(answer.response->ackCode(), 403);
    EXPECT_EQ(answer.response->sBasemsgid(), 0);
    EXPECT_EQ(responder->acceptedCount(), 0);
}

TEST_F(KOIMSMessageModuleTest, TransportErrorsReachTheCallerUnchanged) {
    client->setPeer({});
    Answer timedOut;
    module.messageMsgRequestWithParam(chatMessage(), timedOut.block());
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(timedOut.done.waitFor());
    EXPECT_EQ(timedOut.error.domain, "com.zanto");
    EXPECT_EQ(timedOut.error.code, -100);
    EXPECT_EQ(timedOut.error.userInfo.at("seq"), 57);
    EXPECT_FALSE(timedOut.response);

    client->setLinkUp(false);
    Answer down;
    module.messageMsgAckWithParam(std::make_shared<ko::KOIMSMsgAckObject>(), down.ackBlock());
    ASSERT_TRUE(down.done.waitFor());
    EXPECT_EQ(down.error, ko::Error("Server", -1));
    EXPECT_FALSE(down.ack);
}

TEST_F(KOIMSMessageModuleTest, OnceTheClientIsGoneCallsCompleteAtOnce) {
    ko::KOIMSMessageModule orphan{std::weak_ptr<ko::IKOIMSClient>()};
    Answer message, temporary, ack;
    orphan.messageMsgRequestWithParam(chatMessage(), message.block());
    orphan.messageTMsgRequestWithParam(std::make_shared<ko::KOIMSTMsgRequestObject>(), temporary.block());
    orphan.messageMsgAckWithParam(std::make_shared<ko::KOIMSMsgAckObject>(), ack.ackBlock());
    for (Answer* a : {&message, &temporary, &ack}) {
        EXPECT_TRUE(a->done.isDone());
        EXPECT_EQ(a->error.domain, "Server");
        EXPECT_EQ(a->error.code, -1);
    }
    Answer missing;
    module.messageMsgRequestWithParam(nullptr, missing.block());
    EXPECT_TRUE(missing.done.isDone());
    EXPECT_EQ(missing.error.code, -1);
    EXPECT_TRUE(client->sent().empty());
}

}  // namespace
