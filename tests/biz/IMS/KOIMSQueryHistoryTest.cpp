// The history and list-change commands of the "query" module: request
// packets byte for byte, the answer readers as tables (split parts, bad
// embedded packets, codes), and one round trip per command through the stub
// client.
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/Util/DataIMNET.h"
#include "StubIMSClient.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

ko::KOIMSPacket queryHistoryParse(const std::string& bytes) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

// An answer packet with the given code (none for -1), headers and body.
ko::KOIMSPacket queryHistoryAnswer(int code, const std::vector<std::pair<std::string, std::string>>& headers,
                                   const std::string& body, std::uint32_t seq = 1) {
    ko::KOIMSPacket answer;
    answer.addCmdLine("query", seq, true, 1);
    answer.addHeader("method", "x");
    if (code >= 0) answer.addIntHeader("Code", static_cast<std::uint32_t>(code));
    for (const auto& [name, value] : headers) answer.addHeader(name, value);
    if (!body.empty()) answer.addTextContent(body);
    return queryHistoryParse(answer.getPacketBuffer());
}

// Base64 of one chat message packet carrying `base` as its server id.
std::string queryHistoryMessage(std::int64_t base, const std::string& text) {
    ko::KOIMSPacket message;
    message.addCmdLine("msg", 1, false, 1);
    message.addHeader("method", "msg_notify");
    message.addLonglongHeader("from", 5);
    message.addLonglongHeader("s_basemsgid", base);
    message.addTextContent(text);
    return ko::DataIMNET::base64Encoded(message.getPacketBuffer());
}

std::string queryHistoryHeaderBlock(const std::string& bytes) {
    return bytes.substr(0, bytes.find("\r\n\r\n"));
}

TEST(KOIMSQueryHistory, BatchRequestPacket) {
    ko::KoIMSBatchGetDiffMsgsRequestObject param;
    param.bind_device_id = "aa:bb";
    param.is_forward = 1;
    param.total_msg_count = 40;
    ko::KoIMSBatchGetDiffMsgsRequestContactItemObject open{1, 9, 1, 2, 3, 0, 20};
    ko::KoIMSBatchGetDiffMsgsRequestContactItemObject bounded{2, 10, 0, 0, 5, 77, 10};
    const auto packet = ko::KOIMSQueryModule::batchGetDiffMsgsPacket(4, 1001, param, {open, bounded});
    const std::string bytes = packet->getPacketBuffer();
    EXPECT_EQ(
        bytes.substr(0, bytes.find("Content-Length")),
        "query 1.1 R 4\r\nmethod:batch_get_diff_msgs\r\nuid:1001\r\nbind_key:\r\nbind_device_id:aa:bb\r\n"
        "is_forward:1\r\ntotal_msg_count:40\r\nfromuid:0\r\n");
    EXPECT_EQ(packet->getTextContent().value_or(""),
              "<contact_set><contact chat_type=\"1\" chat_id=\"9\" start_s_msgid2=\"1\" stop_s_msgid2=\"2\" "
              "start_s_basemsgid=\"3\" stop_s_basemsgid=\"4503599626321920000\" limit_count=\"20\"/>"
              "<contact chat_type=\"2\" chat_id=\"10\" start_s_msgid2=\"0\" stop_s_msgid2=\"0\" "
              "start_s_basemsgid=\"5\" stop_s_basemsgid=\"77\" limit_count=\"10\"/></contact_set>");
    const auto empty = ko::KOIMSQueryModule::batchGetDiffMsgsPacket(5, 1001, param, {});
    EXPECT_EQ(empty->getTextContent().value_or(""), "<contact_set/>");
}

TEST(KOIMSQueryHistory, CalendarRequestPacket) {
    ko::KoIMSGetMsgCalendarRequestObject param{"", "dev", 1, 9, 1700000000, 1702591999};
    const auto packet = ko::KOIMSQueryModule::msgCalendarPacket(2, 1001, param);
    const std::string bytes = packet->getPacketBuffer();
    EXPECT_EQ(bytes.substr(0, bytes.find("Content-Length")),
              "query 1.1 R 2\r\nmethod:msg_calendar\r\nuid:1001\r\nbind_key:\r\nbind_device_id:dev\r\n");
    EXPECT_EQ(packet->getTextContent().value_or(""),
              "<contact chat_type=\"1\" chat_id=\"9\" start_time=\"1700000000\" end_time=\"1702591999\"/>");
}

TEST(KOIMSQueryHistory, BatchAnswerSplitPartsAndBadMessages) {
    const std::string body =
        "<r><contact chat_type=\"1\" chat_id=\"9\" limit_count=\"20\" result=\"210\" next_s_msgid2=\"8\" "
        "next_s_basemsgid=\"80\"><m body=\"" +
        queryHistoryMessage(100, "a") + "\"/><m body=\"" + queryHistoryMessage(100, "b") + "\"/><m body=\"" +
        queryHistoryMessage(100, "c") + "\"/><m body=\"" + queryHistoryMessage(200, "d") +
        "\"/><m/><m body=\"@@@not-base64@@@\"/></contact><contact chat_id=\"10\"/></r>";
    for (const int code : {200, 210}) {
        const auto [result, error] = ko::koIMSReadBatchGetDiffMsgsAnswer(
            queryHistoryAnswer(code, {{"bind", "1"}, {"days", "3"}}, body));
        EXPECT_FALSE(error);
        ASSERT_TRUE(result->contactMsgArray);
        ASSERT_EQ(result->contactMsgArray->size(), 2u);
        EXPECT_TRUE(result->bind);
        EXPECT_EQ(result->days, 3u);
        EXPECT_EQ(result->code, static_cast<std::uint32_t>(code));
        const auto& chat = *result->contactMsgArray->at(0);
        EXPECT_EQ(chat.MsgsArray.size(), 4u);
        EXPECT_EQ(chat.real_count, 2u);
        EXPECT_EQ(chat.result, 210u);
        EXPECT_EQ(chat.next_s_basemsgid, 80);
        EXPECT_EQ(chat.MsgsArray.at(3)->sBasemsgid(), 200);
        const auto& bare = *result->contactMsgArray->at(1);
        EXPECT_EQ(bare.chat_id, 10);
        EXPECT_EQ(bare.chatType, 0);
        EXPECT_TRUE(bare.MsgsArray.empty());
    }
}

TEST(KOIMSQueryHistory, BatchAndCalendarAnswerCodes) {
    struct Case {
        const char* name;
        int code;
        std::string body;
        bool array;
        bool resultError;
        bool completionError;
    };
    const std::vector<Case> cases = {
        {"404 gives neither", 404, "<r/>", false, false, false},
        {"missing body", 200, "", false, true, false},
        {"broken body", 200, "<r", false, true, true},
        {"empty root", 200, "<r/>", true, false, false},
    };
    for (const auto& c : cases) {
        const auto answer = queryHistoryAnswer(c.code, {}, c.body);
        const auto [batch, batchError] = ko::koIMSReadBatchGetDiffMsgsAnswer(answer);
        EXPECT_EQ(batch->ackCode(), c.code) << c.name;
        EXPECT_EQ(batch->contactMsgArray.has_value(), c.array) << c.name;
        EXPECT_EQ(batch->error().has_value(), c.resultError) << c.name;
        EXPECT_EQ(static_cast<bool>(batchError), c.completionError) << c.name;
        const auto [calendar, calendarError] = ko::koIMSReadMsgCalendarAnswer(answer);
        EXPECT_EQ(calendar->code, static_cast<std::uint32_t>(c.code)) << c.name;
        EXPECT_EQ(calendar->daysArray.has_value(), c.array) << c.name;
        if (calendar->daysArray) {
            EXPECT_TRUE(calendar->daysArray->empty()) << c.name;
        }
        EXPECT_EQ(calendar->error().has_value(), c.resultError) << c.name;
        EXPECT_EQ(static_cast<bool>(calendarError), c.completionError) << c.name;
    }
    const auto [calendar, error] = ko::koIMSReadMsgCalendarAnswer(queryHistoryAnswer(
        200, {}, R"(<r result="1" chat_type="1" chat_id="9"><day time="1700000000" msg_cnt="4"/><d/></r>)"));
    ASSERT_TRUE(calendar->daysArray);
    ASSERT_EQ(calendar->daysArray->size(), 2u);
    EXPECT_EQ(calendar->chat_id, 9);
    EXPECT_EQ(calendar->daysArray->at(0)->time, 1700000000u);
    EXPECT_EQ(calendar->daysArray->at(0)->msg_cnt, 4u);
    EXPECT_EQ(calendar->daysArray->at(1)->msg_cnt, 0u);
}

TEST(KOIMSQueryHistory, FriendListChangeAnswers) {
    const std::string body =
        "<r><unknown_set>1;;2;3;</unknown_set><delete_set>4</delete_set><change_set>"
        "<f id=\"7\" nickname=\"n\" monicker=\"m\"/><f sign=\"s\"/></change_set><other/></r>";
    {
        const auto [r, e] = ko::koIMSReadFriendsListChangeAnswer(
            queryHistoryAnswer(200, {{"timestamp", "55"}, {"mode", "diff"}}, body));
        EXPECT_FALSE(e);
        EXPECT_EQ(r->timestamp, "55");
        EXPECT_FALSE(r->isListMode);
        EXPECT_EQ(r->unknownUids, (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(r->deleteUids, (std::vector<std::int64_t>{4}));
        ASSERT_TRUE(r->changeInfos);
        EXPECT_EQ(r->changeInfos->at(0), Json({{"id", 7}, {"nickname", "n"}, {"monicker", "m"}}));
        EXPECT_EQ(r->changeInfos->at(1), Json({{"id", 0}, {"sign", "s"}}));
    }
    {
        const auto [r, e] = ko::koIMSReadFriendsListChangeAnswer(
            queryHistoryAnswer(200, {{"timestamp", "55"}, {"mode", "list"}}, body));
        EXPECT_TRUE(r->isListMode);
        EXPECT_FALSE(r->unknownUids);
        EXPECT_FALSE(r->deleteUids);
        EXPECT_FALSE(r->changeInfos);
    }
    {
        const auto [r, e] = ko::koIMSReadFriendsListChangeAnswer(
            queryHistoryAnswer(210, {{"timestamp", "55"}, {"mode", "list"}}, body));
        EXPECT_FALSE(r->timestamp);
        EXPECT_FALSE(r->isListMode);
        EXPECT_EQ(r->unknownUids, (std::vector<std::int64_t>{1, 2, 3}));
    }
    {
        const auto [r, e] = ko::koIMSReadFriendsListChangeAnswer(queryHistoryAnswer(200, {}, "<r"));
        EXPECT_EQ(e.code, -1);
        EXPECT_EQ(e.message, "queryGetFriendsListChange parse xml failed.");
    }
}

TEST(KOIMSQueryHistory, MsgIdPairs) {
    using Item = ko::KoIMSConversationItem;
    EXPECT_FALSE(Item::getMsgIDsFromStringValue(""));
    EXPECT_FALSE(Item::getMsgIDsFromStringValue("1,2,3"));
    const auto pairs = Item::getMsgIDsFromStringValue("10,20,30,40");
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (Item::MsgIdPairs{{{"s_basemsgid", 10}, {"s_msgid2", 20}},
                                        {{"s_basemsgid", 30}, {"s_msgid2", 40}}}));
}

TEST(KOIMSQueryHistory, LatestContactsAnswer) {
    const std::string body =
        "<r><change_set><info id=\"1\"/></change_set><change_set><info id=\"9\" type=\"1\" "
        "unread_count=\"3\" "
        "at_msgids=\"10,20,30,40\" receipt_msgids=\"1,2,3\" groupname=\"g\"><latest_msg body=\"" +
        queryHistoryMessage(300, "hi") +
        "\"/><latest_msg body=\"!!\"/><x/></info><info id=\"8\"/><skip/></change_set>"
        "<top_list><top_info chat_id=\"9\" chat_type=\"1\" set_time=\"77\"/>"
        "<top_info chat_id=\"5\" chat_type=\"0\"/><top_info chat_id=\"0\" chat_type=\"1\"/></top_list></r>";
    const auto [r, e] = ko::koIMSReadLatestContactsChangeAnswer(
        queryHistoryAnswer(210, {{"next_page_start", "50"}, {"timestamp", "t1"}}, body), 4);
    EXPECT_FALSE(e);
    EXPECT_EQ(r->ackCode(), 210);
    EXPECT_EQ(r->nextPageStart, 50);
    EXPECT_EQ(r->timeStamp, "t1");
    EXPECT_EQ(r->sync_index, 4);
    EXPECT_TRUE(r->topChange);
    ASSERT_EQ(r->conversationArray.size(), 2u);  // the later change_set replaces the earlier
    const auto& first = *r->conversationArray[0];
    EXPECT_EQ(first.characterId, 9);
    EXPECT_EQ(first.unread_count, 3);
    EXPECT_EQ(first.last_read, -1);
    EXPECT_EQ(first.manual_unread_count, -1);
    EXPECT_EQ(first.manual_unread_time, 0);
    EXPECT_EQ(first.groupname, "g");
    ASSERT_TRUE(first.at_msgids);
    EXPECT_EQ(first.at_msgids->size(), 2u);
    EXPECT_FALSE(first.receipt_msgids);
    ASSERT_TRUE(first.msgArray);
    ASSERT_EQ(first.msgArray->size(), 1u);
    EXPECT_EQ(first.msgArray->at(0)->sBasemsgid(), 300);
    const auto& second = *r->conversationArray[1];
    EXPECT_EQ(second.unread_count, -1);
    EXPECT_FALSE(second.msgArray);
    ASSERT_EQ(r->toplistDic.size(), 1u);
    EXPECT_EQ(r->toplistDic.at("9_1"), Json({{"id", 9}, {"type", 1}, {"setTime", 77}}));

    const auto [none, noneError] =
        ko::koIMSReadLatestContactsChangeAnswer(queryHistoryAnswer(200, {}, ""), 0);
    EXPECT_EQ(noneError.message, "decodeLatestContactsChange parse xml failed.");
    EXPECT_EQ(none->ackCode(), 200);
}

TEST(KOIMSQueryHistory, ContactStatusAndOpListAnswers) {
    const auto [status, statusError] = ko::koIMSReadContactStatusAnswer(
        queryHistoryAnswer(200, {}, R"(<r last_recv_time="5" last_read="6"/>)"));
    EXPECT_FALSE(statusError);
    EXPECT_EQ(status->last_recv_time, 5);
    EXPECT_EQ(status->last_read, 6);
    EXPECT_EQ(status->last_recv, 0);
    const auto [noStatus, noStatusError] = ko::koIMSReadContactStatusAnswer(queryHistoryAnswer(200, {}, ""));
    EXPECT_FALSE(noStatusError);
    ASSERT_TRUE(noStatus->error());
    EXPECT_EQ(noStatus->error()->message, "queryGetContactStatusWithParam parse xml failed.");

    const auto [ops, opsError] = ko::koIMSReadOpListAnswer(queryHistoryAnswer(
        210, {{"next_start", "200"}, {"timestamp", "99"}},
        R"(<r><op op_uid="1" chat_id="2" chat_type="4" s_basemsgid="5" ack_s_basemsgid="6"/><op/></r>)"));
    EXPECT_FALSE(opsError);
    EXPECT_EQ(ops->nextStart, 200);
    EXPECT_EQ(ops->timestamp(), 99);
    ASSERT_EQ(ops->data().size(), 2u);
    const auto op = std::any_cast<std::shared_ptr<ko::KoIMSGetOpListInfo>>(ops->data()[0]);
    EXPECT_EQ(op->chatType, 4);
    EXPECT_EQ(op->ack_s_basemsgID, 6);
    const auto [empty, emptyError] = ko::koIMSReadOpListAnswer(queryHistoryAnswer(200, {}, ""));
    EXPECT_TRUE(empty->data().empty());
    EXPECT_FALSE(emptyError);
    const auto [broken, brokenError] = ko::koIMSReadOpListAnswer(queryHistoryAnswer(200, {}, "<r"));
    EXPECT_TRUE(broken->error());
    EXPECT_EQ(brokenError.message, "queryGetOpList parse xml failed.");
}

class KOIMSQueryHistoryModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setPeer([this](const std::string& bytes) -> std::vector<std::string> {
            const auto request = queryHistoryParse(bytes);
            ko::KOIMSPacket answer;
            answer.addCmdLine("query", request.getSeqNum(), true, 1);
            answer.addIntHeader("Code", 200);
            answer.addTextContent("<r/>");
            return {answer.getPacketBuffer()};
        });
    }
    std::string sentHeaders(std::size_t index) {
        const auto sent = client->sent();
        return sent.size() > index ? queryHistoryHeaderBlock(sent[index].bytes) : "";
    }
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>();
    ko::KOIMSQueryModule module{client};
};

TEST_F(KOIMSQueryHistoryModuleTest, ListChangeAndOpListRequests) {
    kotest::CountDown done{5};
    const auto arrive = [&done](const auto&, const ko::Error&) { done.arrive(); };
    client->setNextSeq(1);
    module.queryGetFriendsListChange({std::nullopt}, arrive);
    module.queryGetFriendsListChange({std::string()}, arrive);
    ko::KoIMSGetLatestContactsListChangeRequestObject latest;
    latest.timestamp = "12";
    latest.count = 300;
    latest.page_size = 50;
    latest.latest_msg_count = 1;
    module.queryGetLatestContactsListChange(latest, arrive);
    module.queryGetOpList({7, 1, 200, 5000000000LL}, arrive);
    ko::KoIMSGetContactStatusRequest status;
    status.type = 1;
    status.chat_id = 9;
    module.queryGetContactStatusWithParam(status, arrive);
    ASSERT_TRUE(done.waitFor());
    EXPECT_EQ(sentHeaders(0),
              "query 2.9 R 1\r\nmethod:get_list_change\r\nuid:1001\r\ntimestamp:0\r\nlist_type:1");
    EXPECT_EQ(sentHeaders(1), "query 2.9 R 2\r\nmethod:get_list_change\r\nuid:1001\r\nlist_type:1");
    EXPECT_EQ(sentHeaders(2),
              "query 2.8 R 3\r\nmethod:get_list_change\r\nuid:1001\r\ncount:300\r\npage_start:0\r\n"
              "page_size:50\r\nlatest_msg_count:1\r\ntimestamp:12\r\nlist_type:7");
    EXPECT_EQ(sentHeaders(3),
              "query 2.0 R 4\r\nmethod:get_op_list\r\nuid:1001\r\ntimestamp:7\r\nlist_type:1\r\n"
              "page_size:200\r\nstart:" +
                  std::to_string(static_cast<std::uint32_t>(5000000000LL)));
    EXPECT_EQ(sentHeaders(4),
              "query 1.0 R 5\r\nmethod:get_contact_status\r\nuid:1001\r\ntype:1\r\nchat_id:9");
}

TEST_F(KOIMSQueryHistoryModuleTest, BatchAndCalendarRoundTripsAndLinkDown) {
    kotest::CountDown done{2};
    std::shared_ptr<ko::KoIMSBatchGetDiffMsgsResult> batch;
    std::shared_ptr<ko::KoIMSGetMsgCalendarResult> calendar;
    module.queryBatchGetDiffMsgsWithParam({}, {{1, 9}}, [&](const auto& r, const ko::Error&) {
        batch = r;
        done.arrive();
    });
    module.queryGetMsgCalendarWithParam({}, [&](const auto& r, const ko::Error&) {
        calendar = r;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(batch && batch->contactMsgArray);
    EXPECT_TRUE(batch->contactMsgArray->empty());
    ASSERT_TRUE(calendar && calendar->daysArray);

    client->setLinkUp(false);
    kotest::CountDown down{1};
    ko::Error error;
    bool hadResult = true;
    module.queryBatchGetDiffMsgsWithParam({}, {}, [&](const auto& r, const ko::Error& e) {
        hadResult = static_cast<bool>(r);
        error = e;
        down.arrive();
    });
    ASSERT_TRUE(down.waitFor());
    EXPECT_FALSE(hadResult);
    EXPECT_EQ(error.domain, "Server");
}

TEST(KOIMSQueryHistoryGoneClient, RequestsCompleteAtOnceWithTheServerErrorAndSendNothing) {
    auto client = std::make_shared<kotest::StubIMSClient>();
    ko::KOIMSQueryModule module{client};
    client.reset();  // the module holds its client weakly: gone now
    int calls = 0;
    const auto gone = [&calls](const auto& response, const ko::Error& error) {
        ++calls;
        EXPECT_FALSE(response);
        EXPECT_EQ(error.domain, "Server");
        EXPECT_EQ(error.code, -1);
    };
    module.queryGetFriendsListChange({std::nullopt}, gone);
    module.queryGetFriendsListChange({std::nullopt}, nullptr);  // no completion: nothing to call
    EXPECT_EQ(calls, 1);
}

}  // namespace
