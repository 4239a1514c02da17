// The common lists through the "user" module against the stub client: the
// four requests byte for byte, the answer readers as tables, and the
// "list_change" notice.
#include "Biz/IMS/KoIMSListMessages.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSCloudItem.h"
#include "Biz/IMS/KoIMSUserCommListChangeNotify.h"
#include "StubIMSClient.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

class ListMessagesItem final : public ko::KoIMSCloudItem {
public:
    ListMessagesItem(std::string id, std::string data) : m_id(std::move(id)), m_data(std::move(data)) {}
    std::string uniqueId() const override { return m_id; }
    std::string getBase64JsonData() const override { return m_data; }
    void updateWithBase64JsonData(const std::string& data) override { m_data = data; }

private:
    std::string m_id;
    std::string m_data;
};

ko::KOIMSPacket listMessagesAnswer(int code, const std::string& body) {
    ko::KOIMSPacket answer;
    answer.addCmdLine("user", 1, true, 1);
    answer.addHeader("method", "list_sync");
    answer.addIntHeader("Code", static_cast<std::uint32_t>(code));
    if (!body.empty()) answer.addTextContent(body);
    ko::KOIMSPacket parsed;
    const auto bytes = answer.getPacketBuffer();
    parsed.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return parsed;
}

class KoIMSListMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setNextSeq(7);
        client->router().registerModule("user", module);
        client->setPeer([this](const std::string& bytes) -> std::vector<std::string> {
            ko::KOIMSPacket request;
            request.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            ko::KOIMSPacket answer;
            answer.addCmdLine("user", request.getSeqNum(), true, 1);
            answer.addHeader("method", request.getStringHeader("method", ""));
            answer.addIntHeader("Code", 200);
            if (!answerBody.empty()) answer.addTextContent(answerBody);
            return {answer.getPacketBuffer()};
        });
    }

    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>();
    std::shared_ptr<ko::KOIMSUserModule> module = std::make_shared<ko::KOIMSUserModule>(client);
    std::string answerBody;

    // An empty append answered with answerBody; the completion must bring no error.
    std::shared_ptr<ko::KoIMSUserCommListAppendResponse> appendAnswer() {
        kotest::CountDown done{1};
        std::shared_ptr<ko::KoIMSUserCommListAppendResponse> response;
        ko::Error error;
        module->userCommListAppendWithParam(
            std::make_shared<ko::KoIMSUserCommListAppendRequest>(),
            [&](const std::shared_ptr<ko::KoIMSUserCommListAppendResponse>& r, const ko::Error& e) {
                response = r;
                error = e;
                done.arrive();
            });
        EXPECT_TRUE(done.waitFor());
        EXPECT_FALSE(error);
        return response;
    }
};

TEST_F(KoIMSListMessagesTest, TheFourRequestsAreWrittenByteForByte) {
    auto append = std::make_shared<ko::KoIMSUserCommListAppendRequest>();
    append->setListType(2);
    append->setFlag(900000000001LL);
    append->setListItems(
        {std::make_shared<ko::KoIMSListAppendItem>(std::make_shared<ListMessagesItem>("u1", "eyJhIjoxfQ=="),
                                                   -1),
         std::make_shared<ko::KoIMSListAppendItem>(std::make_shared<ListMessagesItem>("u\"2", "e30="), -1)});
    module->userCommListAppendWithParam(append, nullptr);

    auto modify = std::make_shared<ko::KoIMSUserCommListModifyRequest>();
    modify->setListType(9);
    modify->setFlag(3);
    auto entry = std::make_shared<ko::KoIMSListBaseItem>();
    entry->setItem_id(44);
    entry->setItem(std::make_shared<ListMessagesItem>("u", "ZA=="));
    modify->setListItems({entry});
    module->userCommListModifyWithParam(modify, nullptr);

    auto remove = std::make_shared<ko::KoIMSUserCommListDeleteRequest>();
    remove->setListType(4);
    remove->setFlag(3);
    remove->setListIds({5, 7});
    module->userCommListDeleteWithParam(remove, nullptr);

    auto sync = std::make_shared<ko::KoIMSUserCommListSyncRequest>();
    sync->setListType(10);
    sync->setTimestamp(1700000000123LL);
    module->userCommListSyncWithParam(sync, nullptr);

    const auto packet = [](const std::string& method, const std::string& body) {
        return "user 1.0 R \x01\r\nmethod:" + method +
               "\r\nuid:1001\r\nContent-Length:" + std::to_string(body.size()) +
               "\r\nContent-Type:text\r\n\r\n" + body;
    };
    const std::vector<std::string> expected = {
        packet(
            "list_append",
            R"(<list list_type="2" local_flag="900000000001"><item unique_id="u1" insert_pos="-1" data="eyJhIjoxfQ=="/>)"
            R"(<item unique_id="u&quot;2" insert_pos="-1" data="e30="/></list>)"),
        packet("list_item_modify",
               R"(<list list_type="9" local_flag="3"><item id="44" data="ZA=="/></list>)"),
        packet("list_item_delete",
               R"(<list list_type="4" local_flag="3"><item id="5"/><item id="7"/></list>)"),
        packet("list_sync", R"(<list list_type="10" local_timestamp="1700000000123"/>)"),
    };
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        auto want = expected[i];
        want.replace(want.find('\x01'), 1, std::to_string(7 + i));
        EXPECT_EQ(sent[i].bytes, want) << i;
    }
}

TEST_F(KoIMSListMessagesTest, AnAppendAnswerIsReadThroughTheModule) {
    answerBody = R"(<list list_type="2" flag="8"><item unique_id="u1" id="31" code="200"/><x/></list>)";
    const auto response = appendAnswer();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->ackCode(), 200);
    EXPECT_EQ(response->listType(), 2);
    EXPECT_EQ(response->flag(), 8);
    ASSERT_EQ(response->listItems().size(), 2u);
    EXPECT_EQ(response->listItems()[0]->unique_id(), "u1");
    EXPECT_EQ(response->listItems()[0]->item_id(), 31);
    EXPECT_EQ(response->listItems()[0]->code(), 200);
    EXPECT_EQ(response->listItems()[1]->unique_id(), "");
    EXPECT_EQ(response->listItems()[1]->code(), 0);
}

TEST_F(KoIMSListMessagesTest, AnEmptyAppendAnswerCompletesWithTheErrorInsideTheAnswer) {
    const auto response = appendAnswer();
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->error());
    EXPECT_EQ(response->error()->code, -1);
    EXPECT_EQ(response->error()->userInfo.value(ko::kKOIMSFailureReasonKey, ""),
              "userCommListAppendWithParam parse xml failed.");
}

TEST_F(KoIMSListMessagesTest, ALinkErrorReachesTheCompletionAlone) {
    client->setLinkUp(false);
    kotest::CountDown done{1};
    bool hadResponse = true;
    ko::Error error;
    module->userCommListSyncWithParam(
        std::make_shared<ko::KoIMSUserCommListSyncRequest>(),
        [&](const std::shared_ptr<ko::KoIMSUserCommListSyncResponse>& r, const ko::Error& e) {
            hadResponse = r != nullptr;
            error = e;
            done.arrive();
        });
    ASSERT_TRUE(done.waitFor());
    EXPECT_FALSE(hadResponse);
    EXPECT_EQ(error.domain, "Server");
}

TEST(KoIMSListMessagesReaderTest, SyncAnswers) {
    struct Row {
        const char* what;
        std::string body;
        std::optional<std::vector<std::int64_t>> sortIds;
        std::optional<std::size_t> items;
        std::string mode;
        std::int64_t timestamp;
    };
    const std::vector<Row> rows = {
        {"sequence in order", R"(<list mode="full" timestamp="99"><sequence list="3,1,2"/></list>)",
         std::vector<std::int64_t>{3, 1, 2}, std::nullopt, "full", 99},
        {"empty sequence", R"(<list><sequence list=""/><items/></list>)", std::vector<std::int64_t>{}, 0u, "",
         0},
        {"sequence without list", R"(<list><sequence/></list>)", std::vector<std::int64_t>{}, std::nullopt,
         "", 0},
        {"no sequence", R"(<list><items><a id="1"/><b/></items></list>)", std::nullopt, 2u, "", 0},
        {"later items replace earlier", R"(<list><items><a/></items><items><a/><a/><a/></items></list>)",
         std::nullopt, 3u, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto response = ko::koIMSReadListSyncAnswer(listMessagesAnswer(200, row.body));
        EXPECT_FALSE(response->error());
        EXPECT_EQ(response->sortIds(), row.sortIds);
        EXPECT_EQ(response->listItems().has_value(), row.items.has_value());
        if (row.items && response->listItems()) {
            EXPECT_EQ(response->listItems()->size(), *row.items);
        }
        EXPECT_EQ(response->mode(), row.mode);
        EXPECT_EQ(response->timestamp(), row.timestamp);
    }
    const auto items = ko::koIMSReadListSyncAnswer(
        listMessagesAnswer(200, R"(<list><items><i unique_id="u" id="12" data="ZA=="/></items></list>)"));
    ASSERT_TRUE(items->listItems());
    EXPECT_EQ((*items->listItems())[0]->unique_id(), "u");
    EXPECT_EQ((*items->listItems())[0]->item_id(), 12);
    EXPECT_EQ((*items->listItems())[0]->data(), "ZA==");
}

TEST(KoIMSListMessagesReaderTest, ModifyAndDeleteAnswersAndUnreadableBodies) {
    const auto modify = ko::koIMSReadListModifyAnswer(
        listMessagesAnswer(409, R"(<list list_type="9" flag="4"><item id="5"/><item/></list>)"));
    EXPECT_EQ(modify->ackCode(), 409);
    EXPECT_EQ(modify->listType(), 9);
    EXPECT_EQ(modify->listIds(), (std::vector<std::int64_t>{5, 0}));
    const auto removed =
        ko::koIMSReadListDeleteAnswer(listMessagesAnswer(200, "<list><item id=\"7\"></list>"));
    ASSERT_TRUE(removed->error());
    EXPECT_EQ(removed->error()->userInfo.value(ko::kKOIMSFailureReasonKey, ""),
              "userCommListDeleteWithParam parse xml failed.");
    EXPECT_TRUE(removed->listIds().empty());
    const auto sync = ko::koIMSReadListSyncAnswer(listMessagesAnswer(200, ""));
    ASSERT_TRUE(sync->error());
    EXPECT_EQ(sync->error()->userInfo.value(ko::kKOIMSFailureReasonKey, ""),
              "userCommListSyncWithParam parse xml failed.");
    EXPECT_FALSE(sync->sortIds());
}

TEST_F(KoIMSListMessagesTest, AListChangeNoticeBecomesAnEvent) {
    // One at a time: the stub handles notices concurrently.
    for (const std::string body :
         {R"(<list list_type="9" flag="77"/>)", "<list/>", "<other/>", "", "<list"}) {
        client->deliver(kotest::stubNotice("user", "list_change", {}, body));
        client->waitIdle();
    }
    const auto events = client->events();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events) EXPECT_EQ(event->function(), "list_change");
    const auto first = std::any_cast<std::shared_ptr<ko::KoIMSUserCommListChangeNotify>>(events[0]->data());
    EXPECT_EQ(first->listType(), 9);
    EXPECT_EQ(first->flag(), 77);
    const auto bare = std::any_cast<std::shared_ptr<ko::KoIMSUserCommListChangeNotify>>(events[1]->data());
    EXPECT_EQ(bare->listType(), 0);
    EXPECT_EQ(bare->flag(), 0);
    EXPECT_FALSE(events[2]->data().has_value());
}

}  // namespace
