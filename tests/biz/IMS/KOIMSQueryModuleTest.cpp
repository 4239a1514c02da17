// The query module: offline, missed and public-account pages, their packets,
// and the blob readers over whole, damaged and hostile blobs.
#include "Biz/IMS/KOIMSQueryModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::KoIMSGetOfflineMsgResult;
using ko::KoIMSGetPublicOfflineMsgResult;
using ko::KoIMSOfflineMsgInfo;

std::string queryPacketText(const std::string& firstLine, const std::string& headers,
                            const std::string& body = {}) {
    std::string text = firstLine + "\r\n" + headers;
    if (!body.empty()) text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n";
    return text + "\r\n" + body;
}

std::string queryRecord(std::uint32_t time, const std::string& packet,
                        std::optional<std::uint32_t> length = {}) {
    std::string record(8, '\x5a');
    const std::uint32_t words[2] = {time, length.value_or(static_cast<std::uint32_t>(packet.size()))};
    for (const std::uint32_t word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            record.push_back(static_cast<char>((word >> shift) & 0xff));
    return record + packet;
}

const std::string kQueryMsgA =
    queryPacketText("msg 1.0 N 1", "method:msg_notify\r\nfrom:2\r\ns_basemsgid:31\r\n", "<a/>");
const std::string kQueryMsgB =
    queryPacketText("msg 1.0 N 2", "method:msg_notify\r\nfrom:3\r\ns_basemsgid:32\r\n", "<b/>");
const std::string kQueryEvent = queryPacketText("event 1.0 N 3", "method:event_request\r\n", "<e/>");
const std::string kQueryFriend = queryPacketText("friend 1.0 N 4", "method:add_notify\r\n");

std::vector<std::int64_t> querySbases(const std::vector<KoIMSOfflineMsgInfo>& records) {
    std::vector<std::int64_t> ids;
    for (const auto& record : records) ids.push_back(record.imPacket->getLonglongHeader("s_basemsgid", 0));
    return ids;
}

TEST(KOIMSQueryBlobTest, UserReaderWalksWholeAndDamagedBlobs) {
    struct Row {
        const char* name;
        std::string blob;
        bool whole;
        std::vector<std::int64_t> sbases;
        std::string logged;
    };
    const Row rows[] = {
        {"empty", "", true, {}, ""},
        {"one record", queryRecord(5, kQueryMsgA), true, {31}, ""},
        {"two records", queryRecord(5, kQueryMsgA) + queryRecord(6, kQueryMsgB), true, {31, 32}, ""},
        {"ten stray bytes",
         queryRecord(5, kQueryMsgA) + std::string(10, '\0'),
         false,
         {31},
         "extractOfflineMsgPacket Failed1:nMinMsgLen=16 total=10"},
        {"length past the end",
         queryRecord(5, kQueryMsgA) + queryRecord(6, kQueryMsgB, 1000),
         false,
         {31},
         "extractOfflineMsgPacket Failed2:nRealMsgLen=1000 nMinMsgLen=16 total=" +
             std::to_string(16 + kQueryMsgB.size())},
        {"length with its top bit set",
         queryRecord(6, kQueryMsgB, 0x80000010u),
         false,
         {},
         "Failed2:nRealMsgLen=2147483664"},
        {"length of all ones", queryRecord(6, kQueryMsgB, 0xffffffffu), false, {}, "Failed2"},
        {"unparseable record skipped",
         queryRecord(5, "no command line") + queryRecord(6, kQueryMsgB),
         true,
         {32},
         ""},
    };
    for (const Row& row : rows) {
        kotest::LogCapture log;
        std::vector<KoIMSOfflineMsgInfo> records;
        EXPECT_EQ(KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(row.blob, records), row.whole)
            << row.name;
        EXPECT_EQ(querySbases(records), row.sbases) << row.name;
        if (!row.logged.empty()) {
            EXPECT_EQ(log.errorsContaining(row.logged), 1) << row.name;
        }
        // The public-account reader stops as quietly where this one fails.
        EXPECT_EQ(KoIMSGetPublicOfflineMsgResult::extractPublicOfflineMsgFromPacket(row.blob).size(),
                  row.sbases.size())
            << row.name;
    }
    std::vector<KoIMSOfflineMsgInfo> records;
    ASSERT_TRUE(
        KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(queryRecord(0xfffffffeu, kQueryMsgA), records));
    EXPECT_EQ(records[0].offlineTime, 0xfffffffeu);
    EXPECT_EQ(records[0].imPacket->getTextContent(), "<a/>");
}

TEST(KOIMSQueryBlobTest, PublicReaderKeepsEventsAndMessagesInOrder) {
    const auto records = KoIMSGetPublicOfflineMsgResult::extractPublicOfflineMsgFromPacket(
        queryRecord(1, kQueryEvent) + queryRecord(2, kQueryFriend) + queryRecord(3, kQueryMsgA) +
        std::string(3, 'x'));
    ASSERT_EQ(records.size(), 2u);
    const auto event = std::any_cast<std::shared_ptr<ko::KOIMSEventImpl>>(records[0]);
    EXPECT_EQ(event->module(), "event");
    EXPECT_EQ(event->function(), "event_request");
    EXPECT_EQ(std::any_cast<std::shared_ptr<ko::KOIMSPacket>>(event->data())->getTextContent(), "<e/>");
    const auto message = std::any_cast<std::shared_ptr<KoIMSOfflineMsgInfo>>(records[1]);
    EXPECT_EQ(message->offlineTime, 3u);
    EXPECT_EQ(message->imPacket->wsCmd(), "msg");
}

TEST(KOIMSQueryBlobTest, OfflinePagesAreDescribedWithoutBodies) {
    const auto lines = ko::KOIMSQueryModule::describeOfflineMessages(queryRecord(1, kQueryMsgA) +
                                                                     queryRecord(2, kQueryMsgB));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ackcode=-1 chatType=0 to=0 from=2 sbasemsgid=31 sMsgid2=0 ctime=0");
    EXPECT_EQ(lines[1].find("<b/>"), std::string::npos);
}

// The module over a stub whose peer answers with scripted packets.
class KOIMSQueryModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(77);
        client->setNextSeq(9);
        client->setPeer([this](const std::string& bytes) {
            ko::KOIMSPacket request;
            request.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            std::vector<std::string> answers;
            if (!answerHeaders.empty() || !answerBody.empty())
                answers.push_back(queryPacketText("query 1.0 A " + std::to_string(request.getSeqNum()),
                                                  "method:" + request.wsCmd() + "\r\n" + answerHeaders,
                                                  answerBody));
            return answers;
        });
    }
    template <typename Result>
    struct Outcome {
        kotest::CountDown done{1};
        std::shared_ptr<Result> result;
        ko::Error error;
        auto block() {
            return [this](const std::shared_ptr<Result>& r, const ko::Error& e) {
                result = r;
                error = e;
                done.arrive();
            };
        }
    };

    std::string answerHeaders;
    std::string answerBody;
    std::shared_ptr<kotest::StubIMSClient> client =
        std::make_shared<kotest::StubIMSClient>(std::make_shared<ko::ManualClock>());
    ko::KOIMSQueryModule module{client};
};

TEST_F(KOIMSQueryModuleTest, OfflinePageRequestAndAnswer) {
    answerHeaders = "Code:210\r\ntype:3\r\ntid:55\r\ngid:66\r\nlast_time:100\r\nlast_id:101\r\n";
    answerBody = queryRecord(1, kQueryMsgA);
    ko::KoIMSGetOfflineMsgRequestObject param;
    param.offlineType = 3;
    param.offlineId = 12;
    param.startTime = 5;
    param.startID = 6;
    param.gid = 99;
    Outcome<KoIMSGetOfflineMsgResult> outcome;
    module.queryGetOfflienMsgWithParam(param, outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(
        client->sent()[0].bytes,
        "query 4.0 R 9\r\nmethod:get_offline_msg\r\nuid:77\r\nstart_time:5\r\nstart_id:6\r\ntid:12\r\n\r\n");
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->ackCode(), 210);
    EXPECT_EQ(outcome.result->offlineType, 3);
    EXPECT_EQ(outcome.result->offlineId, 55);
    EXPECT_EQ(outcome.result->lastTime, 100);
    EXPECT_EQ(outcome.result->lastID, 101);
    EXPECT_EQ(outcome.result->messageData, answerBody);
}

TEST_F(KOIMSQueryModuleTest, OfflinePageCodesDecideWhatIsRead) {
    struct Row {
        std::string headers;
        std::int64_t offlineId;
        bool hasData;
    };
    const Row rows[] = {
        {"Code:200\r\ntype:1\r\ngid:66\r\ntid:55\r\n", 66, true},
        {"Code:210\r\ntype:2\r\ngid:66\r\ntid:55\r\n", 0, true},
        {"Code:500\r\ntype:3\r\ntid:55\r\nlast_time:4\r\n", 0, false},
    };
    for (const Row& row : rows) {
        answerHeaders = row.headers;
        answerBody = queryRecord(1, kQueryMsgA);
        Outcome<KoIMSGetOfflineMsgResult> outcome;
        ko::KoIMSGetOfflineMsgRequestObject param;
        param.offlineType = 1;
        module.queryGetOfflienMsgWithParam(param, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        ASSERT_TRUE(outcome.result) << row.headers;
        EXPECT_EQ(outcome.result->offlineId, row.offlineId) << row.headers;
        EXPECT_EQ(outcome.result->messageData.empty(), !row.hasData) << row.headers;
        if (!row.hasData) {
            EXPECT_EQ(outcome.result->lastTime, 0);
        }
    }
    EXPECT_NE(client->sent()[0].bytes.find("start_id:0\r\ngid:0\r\n"), std::string::npos);
}

TEST_F(KOIMSQueryModuleTest, DiffMessagesRequestBodyAndTypeMapping) {
    ko::KoIMSGetDiffMsgsRequest param;
    param.type = 1;
    param.chat_id = 2;
    param.start_msg_id = 3;
    param.end_msg_id = 4;
    param.start_s_basemsgid = 5;
    param.end_s_basemsgid = 6;
    param.page_size = 20;
    param.bind_device_id = "d";
    param.bind_key = "k";
    struct Row {
        std::string headers;
        std::int32_t chatType;
        std::int64_t gid;
    };
    const Row rows[] = {{"Code:200\r\ntype:0\r\ngid:8\r\n", 1, 0},
                        {"Code:202\r\ntype:1\r\ngid:8\r\n", 2, 8},
                        {"Code:210\r\ntype:7\r\ngid:8\r\n", 0, 0},
                        {"Code:404\r\ntype:1\r\ngid:8\r\n", 0, 0}};
    for (const Row& row : rows) {
        answerHeaders = row.headers;
        Outcome<KoIMSGetOfflineMsgResult> outcome;
        module.queryGetDiffMsgsWithParam(param, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        EXPECT_EQ(outcome.result->chatType, row.chatType) << row.headers;
        EXPECT_EQ(outcome.result->gid, row.gid) << row.headers;
        param.bind = true;
    }
    const std::string noBind =
        "<get_diff_msgs type=\"1\" chat_id=\"2\" start_msg_id=\"3\" end_msg_id=\"4\" "
        "start_s_basemsgid=\"5\" end_s_basemsgid=\"6\" page_size=\"20\"/>";
    EXPECT_EQ(client->sent()[0].bytes,
              queryPacketText("query 1.0 R 9", "method:get_diff_msgs\r\nuid:77\r\n", noBind));
    EXPECT_NE(client->sent()[1].bytes.find("page_size=\"20\" bind_device_id=\"d\" bind_key=\"k\"/>"),
              std::string::npos);
}

TEST_F(KOIMSQueryModuleTest, PublicAccountPageGoesOverItsLink) {
    answerHeaders = "Code:500\r\nnext_mid:42\r\n";
    answerBody = queryRecord(1, kQueryEvent) + queryRecord(2, kQueryMsgA);
    ko::KoIMSGetPublicOfflineMsgRequest param{1, 0, 7, 1, 20};
    Outcome<KoIMSGetPublicOfflineMsgResult> outcome;
    module.queryGetPubAccountOfflineMsgWithParam(param, outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->sent()[0].destination, 1);
    EXPECT_EQ(client->sent()[0].bytes,
              queryPacketText(
                  "query 1.1 R 9", "method:get_msg_list\r\nxp-type:1\r\nuid:77\r\n",
                  "<get_msg_list type=\"1\" chat_id=\"0\" start_mid=\"7\" order_type=\"1\" size=\"20\"/>"));
    EXPECT_EQ(outcome.result->ackCode(), 500);
    EXPECT_EQ(outcome.result->nextMId, 42);
    EXPECT_EQ(outcome.result->data().size(), 2u);

    client->setPublicAccountLinkUp(false);
    Outcome<KoIMSGetPublicOfflineMsgResult> down;
    module.queryGetPubAccountOfflineMsgWithParam(param, down.block());
    ASSERT_TRUE(down.done.waitFor());
    EXPECT_FALSE(down.result);
    EXPECT_EQ(down.error.domain, "Server");
    EXPECT_EQ(down.error.code, -1);
    EXPECT_EQ(client->sent().size(), 1u);
}

TEST_F(KOIMSQueryModuleTest, SysmsgDropsItsAnswerAndOfflineNoticeIsIgnored) {
    answerHeaders = "Code:200\r\n";
    module.querySysmsgWithType(3);
    client->waitIdle();
    ASSERT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(client->sent()[0].bytes, "query 1.2 R 9\r\nmethod:sysmsg\r\nuid:77\r\npage:3\r\n\r\n");
    EXPECT_EQ(client->router().pendingCount(), 0u);
    EXPECT_TRUE(module.respondsToMethod("offline_msg_notify"));
    const auto notice = std::make_shared<ko::KOIMSPacket>();
    const std::string text = queryPacketText("query 1.0 N 1", "method:offline_msg_notify\r\n");
    notice->parseFromBuffer(text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_TRUE(module.handleNotification(notice));
    EXPECT_TRUE(client->events().empty());
}

}  // namespace
