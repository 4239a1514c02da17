// Read state, receipts and removal: the request packets byte for byte, the
// answers' mapping, and the notices with their missing-body rules and the
// one-to-one chat id normalisation.
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSMsgStateObjects.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kStateUser = 1001;

std::string statePacketText(const std::string& firstLine, const std::string& headers,
                            const std::string& body = {}) {
    std::string text = firstLine + "\r\n" + headers;
    if (!body.empty()) text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n";
    return text + "\r\n" + body;
}

class KOIMSMsgStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(kStateUser);
        client->setNextSeq(3);
        client->router().registerModule("msg", module);
        client->setPeer([this](const std::string& bytes) {
            ko::KOIMSPacket request;
            request.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            std::vector<std::string> answers;
            if (answerHeaders)
                answers.push_back(statePacketText(
                    "msg 1.0 A " + std::to_string(request.getSeqNum()),
                    "method:" + request.getStringHeader("method", "") + "\r\n" + *answerHeaders, answerBody));
            return answers;
        });
    }
    void notice(const std::string& method, const std::string& headers, const std::string& body = {}) {
        client->deliver(statePacketText("msg 1.0 N 1", "method:" + method + "\r\n" + headers, body));
        client->waitIdle();
    }
    std::string onlySent() const {
        const auto sent = client->sent();
        return sent.size() == 1 ? sent[0].bytes : std::string("(sent " + std::to_string(sent.size()) + ")");
    }
    template <typename T>
    T eventData(std::size_t index = 0) const {
        return std::any_cast<T>(client->events().at(index)->data());
    }

    template <typename Response>
    struct Outcome {
        kotest::CountDown done{1};
        std::shared_ptr<Response> response;
        ko::Error error;
        auto block() {
            return [this](const std::shared_ptr<Response>& r, const ko::Error& e) {
                response = r;
                error = e;
                done.arrive();
            };
        }
    };

    std::optional<std::string> answerHeaders = "Code:200\r\n";
    std::string answerBody;
    std::shared_ptr<kotest::StubIMSClient> client =
        std::make_shared<kotest::StubIMSClient>(std::make_shared<ko::ManualClock>());
    std::shared_ptr<ko::KOIMSMessageModule> module = std::make_shared<ko::KOIMSMessageModule>(client);
};

TEST_F(KOIMSMsgStateTest, RequestsAreWrittenWithTheirAttributeOrder) {
    using Send = std::function<void(ko::KOIMSMessageModule&, ko::KOIMSMessageModule::AckResult)>;
    struct Row {
        const char* name;
        Send send;
        std::string packet;
    };
    const Row rows[] = {
        {"read ack",
         [](auto& m, auto r) {
             m.messageMsgReadAckWithParam({{1, 2002, 30, 31}, {2, 5, 40, 41}}, r);
         },
         statePacketText(
             "msg 1.0 R 3", "method:msg_read_ack\r\nuid:1001\r\n",
             "<msg_read_ack><ack type=\"1\" s_msgid2=\"31\" s_basemsgid=\"30\" chat_id=\"2002\"/>"
             "<ack type=\"2\" s_msgid2=\"41\" s_basemsgid=\"40\" chat_id=\"5\"/></msg_read_ack>")},
        {"empty read ack", [](auto& m, auto r) { m.messageMsgReadAckWithParam({}, r); },
         statePacketText("msg 1.0 R 3", "method:msg_read_ack\r\nuid:1001\r\n", "<msg_read_ack/>")},
        {"receipt ack",
         [](auto& m, auto r) {
             m.messageMsgReceiptAckWithParam({1, 2002, 30, 31}, r);
         },
         statePacketText(
             "msg 1.0 R 3", "method:msg_receipt_ack\r\nplatform:4\r\n",
             "<msg_receipt_ack><ack type=\"1\" s_msgid2=\"31\" s_basemsgid=\"30\" chat_id=\"2002\"/>"
             "</msg_receipt_ack>")},
        {"delete",
         [](auto& m, auto r) {
             m.messageMsgDeleteWithParam({{{1, 2002, 30, 31}}, {{2, 5, 40, 41}}}, r);
         },
         statePacketText(
             "msg 1.0 R 3", "method:msg_delete\r\nplatform:4\r\n",
             "<msg_delete><delete type=\"1\" s_msgid2=\"31\" s_basemsgid=\"30\" chat_id=\"2002\"/>"
             "<delete type=\"2\" s_msgid2=\"41\" s_basemsgid=\"40\" chat_id=\"5\"/></msg_delete>")},
        {"empty delete", [](auto& m, auto r) { m.messageMsgDeleteWithParam({}, r); },
         statePacketText("msg 1.0 R 3", "method:msg_delete\r\nplatform:4\r\n", "<msg_delete/>")},
        {"cancel",
         [](auto& m, auto r) {
             m.messageMsgCancelWithParam({{4, 2002, 30, 31}}, r);
         },
         statePacketText(
             "msg 1.0 R 3", "method:msg_cancel\r\nplatform:4\r\n",
             "<msg_cancel><cancel type=\"4\" s_msgid2=\"31\" s_basemsgid=\"30\" chat_id=\"2002\"/>"
             "</msg_cancel>")},
        {"contact delete",
         [](auto& m, auto r) {
             m.messageContactDeleteWithParam({2, 77}, r);
         },
         statePacketText("msg 1.0 R 3", "method:contact_delete\r\nplatform:4\r\n",
                         "<contact_delete chat_type=\"2\" chat_id=\"77\"/>")},
    };
    for (const Row& row : rows) {
        auto stub = std::make_shared<kotest::StubIMSClient>(std::make_shared<ko::ManualClock>());
        stub->setCurrentUserID(kStateUser);
        stub->setNextSeq(3);
        stub->setPeer([](const std::string& bytes) {
            ko::KOIMSPacket request;
            request.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            return std::vector<std::string>{
                statePacketText("msg 1.0 A " + std::to_string(request.getSeqNum()), "Code:411\r\n")};
        });
        ko::KOIMSMessageModule stubModule(stub);
        Outcome<ko::KOIMSResponseObject> outcome;
        row.send(stubModule, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor()) << row.name;
        ASSERT_EQ(stub->sent().size(), 1u) << row.name;
        EXPECT_EQ(stub->sent()[0].bytes, row.packet) << row.name;
        ASSERT_TRUE(outcome.response) << row.name;
        EXPECT_EQ(outcome.response->ackCode(), 411) << row.name;  // handed on, not judged
        EXPECT_FALSE(outcome.error) << row.name;
    }
}

TEST_F(KOIMSMsgStateTest, MessageBoxReadAndUnreadCount) {
    ko::KOIMSMessageBoxReadAckRequest box;
    box.ackModels = {{5, 1, 7, 8}};
    kotest::CountDown boxDone{1};
    std::shared_ptr<ko::KOIMSPacket> boxAnswer;
    module->messageBoxSendRead(box, [&](const std::shared_ptr<ko::KOIMSPacket>& answer, const ko::Error&) {
        boxAnswer = answer;
        boxDone.arrive();
    });
    ASSERT_TRUE(boxDone.waitFor());
    EXPECT_EQ(onlySent(), statePacketText("msg 1.0 R 3", "method:verify_read_ack\r\nplatform:4\r\n",
                                          "<verify_read_ack><ack from=\"5\" type=\"1\" last_vid=\"7\" "
                                          "last_s_basemsgid=\"8\"/></verify_read_ack>"));
    ASSERT_TRUE(boxAnswer);
    EXPECT_EQ(boxAnswer->getResponseCode(), 200);
    module->messageBoxSendRead(box, nullptr);  // the completion may be absent

    struct Row {
        std::optional<std::string> headers;
        bool response;
        std::string domain;
        int code;
    };
    const Row rows[] = {{"Code:200\r\n", true, "", 0},
                        {"Code:404\r\n", false, "KOIMSPacketResponse", 404},
                        {"", false, "KOIMSPacketResponse", -1}};
    for (const Row& row : rows) {
        answerHeaders = row.headers;
        auto unread = std::make_shared<ko::KOIMSMsgUnreadRequest>();
        unread->chat_type = 1;
        unread->chat_id = 2002;
        unread->unread_count = 3;
        Outcome<ko::KOIMSMsgUnreadResponse> outcome;
        module->messageSetUnreadWithParam(unread, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        EXPECT_EQ(bool(outcome.response), row.response);
        EXPECT_EQ(outcome.error.domain, row.domain);
        EXPECT_EQ(outcome.error.code, row.code);
    }
    EXPECT_EQ(client->sent().back().bytes,
              statePacketText(
                  "msg 1.0 R 7", "from_platform:4\r\nmethod:msg_unread\r\n",
                  "<sessions><session chat_type=\"1\" chat_id=\"2002\" unread_count=\"3\"/></sessions>"));
}

TEST_F(KOIMSMsgStateTest, ReadNoticesAreDispatchedEvenWithoutABody) {
    kotest::LogCapture log;
    notice("msg_read_ack_notify", "");
    notice("msg_read_ack_notify", "",
           "<x><ack type=\"2\" chat_id=\"5\" s_basemsgid=\"6\" s_msgid2=\"7\"/><y/></x>");
    ASSERT_EQ(client->events().size(), 2u);
    EXPECT_TRUE(eventData<std::vector<ko::KOIMSMsgReadAckObject>>(0).empty());
    const auto acks = eventData<std::vector<ko::KOIMSMsgReadAckObject>>(1);
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].type, 2);
    EXPECT_EQ(acks[0].chat_id, 5);
    EXPECT_EQ(acks[0].sBasemsgid, 6);
    EXPECT_EQ(acks[0].sMsgid2, 7);
    EXPECT_EQ(acks[1].chat_id, 0);
    int infoLines = 0;
    for (const auto& line : log.lines())
        if (line.message.find("msg_read_ack_notify textContent empty") != std::string::npos ||
            line.message.find("msg_read_ack_notify parse xml fail") != std::string::npos)
            ++infoLines;
    EXPECT_EQ(infoLines, 2);

    notice("verify_read_ack_notify", "", "<r><ack from=\"5\" type=\"2\" last_s_basemsgid=\"9\"/></r>");
    notice("verify_read_ack_notify", "", "<r><broken");
    const auto box = eventData<std::shared_ptr<ko::KOIMSMessageBoxReadAckResponse>>(2);
    ASSERT_TRUE(box->ackModels);
    EXPECT_EQ((*box->ackModels)[0].fromId, 5u);
    EXPECT_EQ((*box->ackModels)[0].type, 2u);
    EXPECT_EQ((*box->ackModels)[0].last_vid, 0);
    EXPECT_EQ((*box->ackModels)[0].last_s_basemsgid, 9);
    const auto broken = eventData<std::shared_ptr<ko::KOIMSMessageBoxReadAckResponse>>(3);
    EXPECT_FALSE(broken->ackModels);
    EXPECT_TRUE(broken->error);

    notice("msg_unread_notify", "",
           "<sessions><session chat_type=\"1\" chat_id=\"9\"/><session chat_type=\"2\" chat_id=\"8\" "
           "unread_count=\"4\"/></sessions>");
    notice("msg_unread_notify", "");
    const auto unread = eventData<std::shared_ptr<ko::KOIMSMsgUnreadNotifyResponse>>(4);
    EXPECT_EQ(unread->chat_type, 1);
    EXPECT_EQ(unread->chat_id, 9);
    EXPECT_EQ(unread->unread_count, 0);
    EXPECT_EQ(eventData<std::shared_ptr<ko::KOIMSMsgUnreadNotifyResponse>>(5)->chat_id, 0);
}

TEST_F(KOIMSMsgStateTest, ReceiptDetailIsReadByPositionOnlyFor200) {
    struct Row {
        std::string headers;
        std::string body;
        std::optional<std::vector<std::int64_t>> unread;
        std::optional<std::size_t> readCount;
    };
    const std::string full =
        "<msg_receipt><a unread_uid_list=\"11;;33\"/><b><r uid=\"5\" time=\"6\"/><r "
        "uid=\"7\"/></b></msg_receipt>";
    const Row rows[] = {
        {"Code:200\r\n", full, std::vector<std::int64_t>{11, 0, 33}, 2},
        {"Code:403\r\n", full, std::nullopt, std::nullopt},
        {"Code:200\r\n", "<m><a unread_uid_list=\"11;22;33\"/></m>", std::vector<std::int64_t>{11, 22, 33},
         std::nullopt},
        {"Code:200\r\n", "<m><a unread_uid_list=\"\"/><b/></m>", std::nullopt, 0},
        {"Code:200\r\n", "<m/>", std::nullopt, std::nullopt},
        {"Code:200\r\n", "<m><broken", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        answerHeaders = row.headers;
        answerBody = row.body;
        Outcome<ko::KOIMSMsgReceiptDetailRequestResponse> outcome;
        module->messageMsgReceiptDetailWithParam({{1, 2002, 30, 31}}, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        ASSERT_TRUE(outcome.response) << row.body;
        EXPECT_EQ(outcome.response->unread_uid_list, row.unread) << row.body;
        EXPECT_EQ(outcome.response->read_list
                      ? std::optional<std::size_t>(outcome.response->read_list->size())
                      : std::nullopt,
                  row.readCount)
            << row.body;
        if (row.readCount == 2u) {
            EXPECT_EQ((*outcome.response->read_list)[0], (nlohmann::ordered_json{{"uid", 5}, {"time", 6}}));
            EXPECT_EQ((*outcome.response->read_list)[1]["time"], 0);
        }
    }
    EXPECT_EQ(
        client->sent()[0].bytes,
        statePacketText("msg 1.0 R 3", "method:receipt_detail\r\nplatform:4\r\n",
                        "<msg_receipt><msg type=\"1\" s_msgid2=\"31\" s_basemsgid=\"30\" chat_id=\"2002\"/>"
                        "</msg_receipt>"));
}

TEST_F(KOIMSMsgStateTest, ReceiptNoticeSharesItsHeadersAcrossEntries) {
    kotest::LogCapture log;
    notice("msg_receipt_ack_notify", "From:42\r\n");
    notice("msg_receipt_ack_notify", "From:42\r\n", "<r><broken");
    EXPECT_TRUE(client->events().empty());
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message.find("msg_receipt_ack_notify parse xml fail") != std::string::npos;
    EXPECT_TRUE(logged);

    notice("msg_receipt_ack_notify", "From:42\r\ns_basemsgid:9\r\n",
           "<r><a type=\"1\" chat_id=\"2\" msg_sender=\"3\" s_basemsgid=\"4\" s_msgid2=\"5\" "
           "unread_count=\"6\"/>"
           "<b type=\"2\"/></r>");
    notice("msg_receipt_ack_notify", "", "<r><a type=\"1\"/></r>");
    const auto entries = eventData<std::vector<ko::KOIMSMsgReceiptAckNotifyResponse>>(0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].receipt_from, 42);
    EXPECT_EQ(entries[1].receipt_from, 42);
    EXPECT_EQ(entries[1].receipt_sbasemsgid, 9);
    EXPECT_EQ(entries[0].msg_sender, 3);
    EXPECT_EQ(entries[0].unread_count, 6);
    EXPECT_EQ(entries[1].unread_count, 0);
    EXPECT_EQ(entries[0].description(),
              "sbaseid=4 msgid2=5 chat_id=2 chat_type=1 msg_sender=3 msg_responder=42 unread_count=6");
    EXPECT_EQ(eventData<std::vector<ko::KOIMSMsgReceiptAckNotifyResponse>>(1)[0].receipt_from, 0);
}

TEST_F(KOIMSMsgStateTest, DeleteAnswerKeepsPerMessageOutcomesWhateverTheCode) {
    answerHeaders = "Code:200\r\n";
    Outcome<ko::KOIMSResponseObject> plain;
    module->messageMsgDeleteWithParam({{{1, 2, 3, 4}}}, plain.block());
    ASSERT_TRUE(plain.done.waitFor());
    EXPECT_TRUE(plain.response->data().empty());

    answerHeaders = "Code:500\r\n";
    answerBody =
        "<msg_delete><d type=\"1\" chat_id=\"2\" s_basemsgid=\"3\" s_msgid2=\"4\" result=\"404\"/>"
        "<d type=\"1\" s_basemsgid=\"5\" result=\"200\"/></msg_delete>";
    Outcome<ko::KOIMSResponseObject> refused;
    module->messageMsgDeleteWithParam({{{1, 2, 3, 4}}}, refused.block());
    ASSERT_TRUE(refused.done.waitFor());
    EXPECT_EQ(refused.response->ackCode(), 500);
    ASSERT_EQ(refused.response->data().size(), 2u);
    const auto first =
        std::any_cast<std::shared_ptr<ko::KOIMSMsgDeleteRequestResult>>(refused.response->data()[0]);
    EXPECT_EQ(first->result, 404);
    EXPECT_EQ(first->s_msgid2, 4);
    EXPECT_EQ(
        std::any_cast<std::shared_ptr<ko::KOIMSMsgDeleteRequestResult>>(refused.response->data()[1])->result,
        200);

    client->setLinkUp(false);
    Outcome<ko::KOIMSResponseObject> down;
    module->messageMsgCancelWithParam({{1, 2, 3, 4}}, down.block());
    ASSERT_TRUE(down.done.waitFor());
    EXPECT_FALSE(down.response);
    EXPECT_EQ(down.error.domain, "Server");
}

TEST_F(KOIMSMsgStateTest, RemovalNoticesNameTheOtherPartyOfOneToOneChats) {
    struct Row {
        std::string from;
        int type;
        std::int64_t chatId;
        std::int64_t expected;
    };
    const Row rows[] = {
        {"From:42\r\n", 1, kStateUser, 42},
        {"From:42\r\n", 4, kStateUser, 42},
        {"From:42\r\n", 2, kStateUser, kStateUser},
        {"", 4, kStateUser, 0},
        {"From:42\r\n", 1, 77, 77},
    };
    for (const Row& row : rows) {
        const std::string entry = "type=\"" + std::to_string(row.type) + "\" chat_id=\"" +
                                  std::to_string(row.chatId) + "\" s_basemsgid=\"3\" s_msgid2=\"4\"";
        const std::size_t before = client->events().size();
        notice("msg_delete_notify", row.from, "<r><e " + entry + "/></r>");
        notice("msg_cancel_notify", row.from, "<r><e " + entry + "/><f/></r>");
        notice("contact_delete_notify", row.from,
               "<contact_delete chat_type=\"" + std::to_string(row.type) + "\" chat_id=\"" +
                   std::to_string(row.chatId) + "\" contact_latest_s_basemsgid=\"99\"/>");
        ASSERT_EQ(client->events().size(), before + 3);
        const auto deleted = eventData<std::vector<ko::KOIMSMsgDeleteNotifyResponse>>(before);
        ASSERT_EQ(deleted.size(), 1u);
        EXPECT_EQ(deleted[0].chat_id, row.expected) << row.from << row.type;
        EXPECT_EQ(deleted[0].s_msgid2, 4);
        const auto cancelled = eventData<std::vector<ko::KOIMSMsgCancelNotifyResponse>>(before + 1);
        ASSERT_EQ(cancelled.size(), 2u);
        EXPECT_EQ(cancelled[0].chat_id, row.expected);
        EXPECT_EQ(cancelled[1].s_basemsgid, 0);
        const auto contact = eventData<std::vector<ko::KOIMContactDeleteNotifyResponse>>(before + 2);
        ASSERT_EQ(contact.size(), 1u);
        EXPECT_EQ(contact[0].chat_id, row.expected);
        EXPECT_EQ(contact[0].latest_s_basemsgid, 99);
    }

    kotest::LogCapture log;
    const std::size_t before = client->events().size();
    for (const char* method : {"msg_delete_notify", "msg_cancel_notify", "contact_delete_notify"}) {
        notice(method, "From:1\r\n");
        notice(method, "From:1\r\n", "<r><broken");
    }
    EXPECT_EQ(client->events().size(), before);
    int failLines = 0;
    for (const auto& line : log.lines())
        for (const char* text : {"msg_delete_notify parse xml fail", "msg_cancel_notify parse xml fail",
                                 "msg_deleteContact_notify parse xml fail"})
            failLines += line.message.find(text) != std::string::npos;
    EXPECT_EQ(failLines, 3);
}

}  // namespace
