#include "Biz/DB/KoBMDbPorchConversationDAO.h"

#include "KoBMDbPorchStoreTestUser.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using ko::KoBMDAOConversation;
using ko::KoBMDbPorch;
using ko::KoBMDbPorchConversationDAO;
using ko::KoSqlDatabase;
using kotest::KoBMDbPorchStoreTestUser;
using Json = KoBMDbPorch::Json;
using std::chrono::seconds;

KoBMDAOConversation conversationTestRecord(std::int32_t chatType, std::int64_t charId,
                                           std::optional<std::int64_t> sendSeconds = std::nullopt) {
    KoBMDAOConversation c;
    c.chatType = chatType;
    c.charId = charId;
    if (sendSeconds) c.sendTime = KoBMDAOConversation::Date(seconds(*sendSeconds));
    c.activeTime = KoBMDAOConversation::Date(seconds(1700000000));
    c.data = Json{{"top", true}};
    return c;
}

std::vector<std::int64_t> conversationTestCharIds(const std::vector<KoBMDAOConversation>& rows) {
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.charId);
    return ids;
}

TEST(KoBMDbPorchConversationDAOE2E, ChatTypeZeroIsRefusedAndABatchWritesTheOthers) {
    KoBMDbPorchStoreTestUser user(4530);
    KoBMDbPorchConversationDAO store(*user.porch);
    auto unknown = conversationTestRecord(0, 5);
    ko::Error error;
    EXPECT_FALSE(store.updateConversation(unknown, &error));
    EXPECT_EQ(error, ko::Error("Conversation_KOBMChatType_Unknow", -1));
    EXPECT_TRUE(store.getAllConversationsWithError().empty());

    std::vector<KoBMDAOConversation> batch{unknown, conversationTestRecord(2, 1),
                                           conversationTestRecord(3, 2)};
    error = {};
    EXPECT_TRUE(store.updateConversations(batch, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(batch[0].conversationId, 0);
    EXPECT_NE(batch[1].conversationId, 0);
    EXPECT_NE(batch[2].conversationId, batch[1].conversationId);
    EXPECT_EQ(store.getAllConversationsWithError().size(), 2u);
}

TEST(KoBMDbPorchConversationDAOE2E, IdsFollowInsertOrReplaceOnBothKeys) {
    KoBMDbPorchStoreTestUser user(4531);
    KoBMDbPorchConversationDAO store(*user.porch);
    auto first = conversationTestRecord(2, 10);
    ASSERT_TRUE(store.updateConversation(first));
    const auto firstId = first.conversationId;
    ASSERT_NE(firstId, 0);

    // Written again without an id: one row, under a new and higher id.
    auto again = conversationTestRecord(2, 10);
    again.unread_count = 4;
    ASSERT_TRUE(store.updateConversation(again));
    EXPECT_GT(again.conversationId, firstId);
    auto rows = store.getAllConversationsWithError();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].conversationId, again.conversationId);
    EXPECT_EQ(rows[0].unread_count, 4);

    // Another chat's record carrying this row's id replaces it; the other
    // chat's own row under its old id is gone.
    auto other = conversationTestRecord(3, 20);
    ASSERT_TRUE(store.updateConversation(other));
    auto intruder = conversationTestRecord(3, 20);
    intruder.conversationId = again.conversationId;
    ASSERT_TRUE(store.updateConversation(intruder));
    rows = store.getAllConversationsWithError();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].conversationId, again.conversationId);
    EXPECT_EQ(rows[0].charId, 20);
    EXPECT_FALSE(store.getConversationByCharId(10, 2));
}

TEST(KoBMDbPorchConversationDAOE2E, RemovedRowsComeLastAndCountsLimitTheList) {
    KoBMDbPorchStoreTestUser user(4532);
    KoBMDbPorchConversationDAO store(*user.porch);
    std::vector<KoBMDAOConversation> rows{
        conversationTestRecord(2, 1, 100), conversationTestRecord(2, 2, 300), conversationTestRecord(2, 3),
        conversationTestRecord(2, 4, 900), conversationTestRecord(2, 5, 200)};
    rows[3].deleteFlag = true;
    ASSERT_TRUE(store.updateConversations(rows));
    ASSERT_TRUE(store.deleteFlagConversationById(rows[4].conversationId));
    EXPECT_EQ(conversationTestCharIds(store.getAllConversationsWithError()),
              (std::vector<std::int64_t>{2, 1, 3, 4, 5}));

    std::vector<KoBMDAOConversation> many;
    for (int i = 0; i < 305; ++i) many.push_back(conversationTestRecord(3, 1000 + i, i));
    ko::Error error;
    ASSERT_TRUE(store.updateConversations(many, &error)) << error.describe();
    EXPECT_EQ(store.getConversationswithcount(300, false, &error).size(), 300u);
    EXPECT_TRUE(store.getConversationswithcount(0, false, &error).empty());
    EXPECT_EQ(store.getConversationswithcount(0, true, &error).size(), 310u);
    EXPECT_FALSE(error);

    ASSERT_TRUE(store.clearFlagAllConversation());
    for (const auto& row : store.getAllConversationsWithError()) {
        EXPECT_TRUE(row.deleteFlag);
        EXPECT_EQ(row.unread_count, 0);
    }
}

TEST(KoBMDbPorchConversationDAOE2E, ValuesRoundTripAndEmptyColumnsReadAsTheirDefaults) {
    KoBMDbPorchStoreTestUser user(4533);
    KoBMDbPorchConversationDAO store(*user.porch);
    auto c = conversationTestRecord(-1, -5, 1700000000);
    c.orderValue = std::numeric_limits<std::uint64_t>::max();
    c.s_msgid2 = std::uint64_t{1} << 63;
    c.read_s_basemsgId = -2;
    c.read_s_msgid2 = 77;
    c.messageId = 12;
    c.readmessageId = 11;
    c.unread_count = 3;
    c.data = Json{{"name", "it's \"x\"'); drop table KOConversation; --"}};
    ASSERT_TRUE(store.updateConversation(c));
    const auto read = store.getConversationByCharId(-5, -1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->conversationId, c.conversationId);
    EXPECT_EQ(read->orderValue, c.orderValue);
    EXPECT_EQ(read->s_msgid2, c.s_msgid2);
    EXPECT_EQ(read->read_s_basemsgId, -2);
    EXPECT_EQ(read->read_s_msgid2, 77);
    EXPECT_EQ(read->messageId, 12);
    EXPECT_EQ(read->readmessageId, 11);
    EXPECT_EQ(read->unread_count, 3);
    EXPECT_EQ(read->sendTime, c.sendTime);
    EXPECT_EQ(read->activeTime, c.activeTime);
    EXPECT_EQ(read->data, c.data);
    EXPECT_EQ(user.query("select MESSAGE_TIME from KOConversation")[0]["MESSAGE_TIME"], 1700000000);

    for (const auto& [charId, data] : {std::pair{1, ""}, {2, "not json"}, {3, "[1]"}}) {
        SCOPED_TRACE(data);
        user.exec("insert into KOConversation (CHAR_ID, CHAT_TYPE, DATA) values (?, 7, ?)", {charId, data});
        const auto bare = store.getConversationByCharId(charId, 7);
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->data, Json::object());
        EXPECT_FALSE(bare->sendTime);
        EXPECT_EQ(bare->activeTime, KoBMDAOConversation::Date{});
    }
}

TEST(KoBMDbPorchConversationDAOE2E, PartialUpdatesTakeOnlyColumnsOfTheTable) {
    KoBMDbPorchStoreTestUser user(4534);
    KoBMDbPorchConversationDAO store(*user.porch);
    auto c = conversationTestRecord(2, 1);
    ASSERT_TRUE(store.updateConversation(c));
    ko::Error error;
    ASSERT_TRUE(store.updateConversationById(c.conversationId,
                                             Json{{"UNREAD_COUNT", 9}, {"DATA", R"({"a":"b'c"})"}}, &error))
        << error.describe();
    auto read = store.getConversationByCharId(1, 2);
    EXPECT_EQ(read->unread_count, 9);
    EXPECT_EQ(read->data, (Json{{"a", "b'c"}}));
    EXPECT_TRUE(store.updateConversationById(999, Json{{"UNREAD_COUNT", 1}}));  // no row is no failure

    KoSqlDatabase::forceErrorForTableForTesting("KOConversation", 11);
    for (const auto& change : {Json::object(), Json{{"UNREAD_COUNT = 0; --", 1}}, Json{{"NOPE", 1}}}) {
        SCOPED_TRACE(change.dump());
        error = {};
        EXPECT_FALSE(store.updateConversationById(c.conversationId, change, &error));
        EXPECT_EQ(error.domain, KoBMDbPorch::kErrorDomain);
        EXPECT_NE(error.code, 0);
    }
    EXPECT_EQ(user.porch->getTableName("KOConversation"), "KOConversation");
    KoSqlDatabase::clearForcedErrorsForTesting();

    ASSERT_TRUE(store.deleteFlagConversationById(c.conversationId));
    read = store.getConversationByCharId(1, 2);
    EXPECT_TRUE(read->deleteFlag);
    EXPECT_EQ(read->unread_count, 0);
}

TEST(KoBMDbPorchConversationDAOE2E,
     ABatchWithAFailedRowAnswersFalseWithTheFirstErrorAndAnEmptyOneBorrowsNothing) {
    KoBMDbPorchStoreTestUser user(4535);
    KoBMDbPorchConversationDAO store(*user.porch);
    std::vector<KoBMDAOConversation> batch{conversationTestRecord(2, 1), conversationTestRecord(2, 2),
                                           conversationTestRecord(2, 3)};
    batch[0].data = Json{{"bad", "\xff"}};
    ko::Error error;
    EXPECT_FALSE(store.updateConversations(batch, &error));
    EXPECT_EQ(error.code, KoBMDbPorch::kBadJson);
    EXPECT_EQ(conversationTestCharIds(store.getAllConversationsWithError()).size(), 2u);

    std::vector<KoBMDAOConversation> none;
    auto untouched = kotest::untouchedError();
    EXPECT_FALSE(store.updateConversations(none, &untouched));
    EXPECT_EQ(untouched, kotest::untouchedError());
}

TEST(KoBMDbPorchConversationDAOE2E, CodeElevenRemapsTheTableAndAWriteAfterwardsLandsInTheNewOne) {
    KoBMDbPorchStoreTestUser user(4536);
    KoBMDbPorchConversationDAO store(*user.porch);
    auto c = conversationTestRecord(2, 1);
    ASSERT_TRUE(store.updateConversation(c));

    KoSqlDatabase::forceErrorForTableForTesting("KOConversation", 5);
    ko::Error error;
    EXPECT_TRUE(store.getAllConversationsWithError(&error).empty());
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(user.porch->getTableName("KOConversation"), "KOConversation");

    kotest::LogCapture log;
    KoSqlDatabase::forceErrorForTableForTesting("KOConversation", 11);
    error = {};
    EXPECT_TRUE(store.getConversationswithcount(300, false, &error).empty());
    EXPECT_EQ(error.code, 11);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.message.find("数据库表 KOConversation 损坏， 重新映射建表") != std::string::npos;
    }));
    const auto newName = "KOConversation" + user.repairSuffix();
    EXPECT_EQ(user.porch->getTableName("KOConversation"), newName);
    KoSqlDatabase::clearForcedErrorsForTesting();

    EXPECT_TRUE(store.getAllConversationsWithError().empty());
    std::vector<KoBMDAOConversation> again{conversationTestRecord(2, 1)};
    ASSERT_TRUE(store.updateConversations(again));
    EXPECT_EQ(user.query("select count(*) as n from " + newName)[0]["n"], 1);
    EXPECT_EQ(
        user.query("select name from sqlite_master where type='index' and name='" + newName + "_UK'").size(),
        1u);
}

}  // namespace
