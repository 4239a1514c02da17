#include "Biz/DB/KoBMDbPorchKoChat.h"

#include "KoBMDbPorchStoreTestUser.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ko::KoBMDAOCharacter;
using ko::KoBMDbPorch;
using ko::KoBMDbPorchKoChat;
using ko::KoSqlDatabase;
using kotest::KoBMDbPorchStoreTestUser;
using Json = KoBMDbPorch::Json;

KoBMDAOCharacter koChatTestGroup(std::int64_t id, Json data = Json{{"name", "g"}}) {
    KoBMDAOCharacter g;
    g.characterId = id;
    g.characterType = 4;
    g.timeStamp = 99;
    g.orderValue = 42;
    g.data = std::move(data);
    return g;
}

std::vector<std::int64_t> koChatTestIds(const std::vector<KoBMDAOCharacter>& rows) {
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.characterId);
    return ids;
}

TEST(KoBMDbPorchKoChatE2E, CardsKeepTheirStampOrNoneAndOneRowPerGroup) {
    KoBMDbPorchStoreTestUser user(4540);
    KoBMDbPorchKoChat store(*user.porch);
    ko::Error error;
    ASSERT_TRUE(store.updateKoChatCard(1, 4, -1, Json::array({{{"uid", 7}}}), &error)) << error.describe();
    ASSERT_TRUE(store.updateKoChatCard(2, 4, 1700, Json::array({"a'b"}), &error));
    ASSERT_TRUE(store.updateKoChatCard(3, 4, 1700000000000, Json::array(), &error));
    EXPECT_EQ(store.getKoChatCard(1, 0), (Json::array({{{"CHAR_ID", 1},
                                                        {"CHAR_TYPE", 0},
                                                        {"member_set", Json::array({{{"uid", 7}}})},
                                                        {"TIME_STAMP", 0}}})));
    EXPECT_EQ(store.getKoChatCard(2, 99)[0]["TIME_STAMP"], 1700);
    EXPECT_EQ(store.getKoChatCard(2, 99)[0]["member_set"], Json::array({"a'b"}));
    EXPECT_EQ(store.getKoChatCard(3, 4)[0]["TIME_STAMP"], 1700000000000);

    ASSERT_TRUE(store.updateKoChatCard(1, 4, 5, Json::array({"second"})));
    const auto again = store.getKoChatCard(1, 4);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["member_set"], Json::array({"second"}));

    user.exec("insert into KoChatCard (CHAR_ID, member_set) values (4, '{not json')");
    EXPECT_EQ(store.getKoChatCard(4, 4)[0]["member_set"], Json::array());

    const auto batch = store.batchGetKoChatCardWithImids({0, 4, 2, 8});
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->size(), 2u);
    ASSERT_TRUE(store.deleteKoChatCard(2, 4));
    EXPECT_TRUE(store.getKoChatCard(2, 4).empty());
}

TEST(KoBMDbPorchKoChatE2E, MemberListsAreStoredAsJsonTextAndReadBackAsRows) {
    KoBMDbPorchStoreTestUser user(4541);
    KoBMDbPorchKoChat store(*user.porch);
    ko::Error error;
    ASSERT_TRUE(store.updateKoChatMembers(1, 4, 1700000000000, Json::array({11, 12}), &error))
        << error.describe();
    ASSERT_TRUE(store.updateKoChatMembers(2, 4, 3, nullptr, &error));
    const auto members = store.getKoChatMembers(1, 4);
    ASSERT_TRUE(members);
    ASSERT_EQ(members->size(), 1u);
    EXPECT_EQ((*members)[0]["TIME_STAMP"], 1700000000000);
    EXPECT_EQ(Json::parse((*members)[0]["member_set"].get<std::string>()), Json::array({11, 12}));
    EXPECT_EQ(Json::parse((*store.getKoChatMembers(2, 4))[0]["member_set"].get<std::string>()),
              Json::array());
    EXPECT_EQ(store.batchGetKoChatMembersWithImids({1, 2, 3})->size(), 2u);
    ASSERT_TRUE(store.deleteKoChatMembers(1, 4));
    EXPECT_TRUE(store.getKoChatMembers(1, 4)->empty());
}

TEST(KoBMDbPorchKoChatE2E, GroupsSavedHereReadBackWithoutStampOrOrderAndTheOrderedReadLimits) {
    KoBMDbPorchStoreTestUser user(4542);
    KoBMDbPorchKoChat store(*user.porch);
    ko::Error error;
    ASSERT_TRUE(store.updateKoChats({koChatTestGroup(1), koChatTestGroup(2, nullptr)}, &error))
        << error.describe();
    const auto saved = store.getKoChat(1, 5);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->characterType, 4);
    EXPECT_EQ(saved->timeStamp, 0);
    EXPECT_EQ(saved->orderValue, 0);
    EXPECT_EQ(saved->data, (Json{{"name", "g"}}));
    EXPECT_TRUE(store.getKoChat(2, 4)->data.is_null());
    EXPECT_FALSE(store.getKoChat(3, 4));

    user.exec("delete from KoChat");
    for (const auto& [id, order] : {std::pair{10, 1}, {11, 5}, {12, 3}})
        user.exec(
            "insert into KoChat (CHAR_ID, CHAR_TYPE, TIME_STAMP, ORDER_VALUE, data) values (?, 4, ?, ?, '')",
            {id, std::int64_t{1700000000000}, order});
    EXPECT_EQ(koChatTestIds(store.batchGetKoChats(true, 2, &error)), (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(koChatTestIds(store.batchGetKoChats(false, 0, &error)),
              (std::vector<std::int64_t>{10, 12, 11}));
    EXPECT_EQ(store.batchGetKoChats(true, -1, &error).size(), 3u);
    EXPECT_EQ(store.getKoChat(11, 4)->timeStamp, 1700000000000);
    auto byIds = *store.batchGetKoChatsWithImids({12, 0, 10});
    EXPECT_EQ(byIds.size(), 2u);
    ASSERT_TRUE(store.deleteKoChat(12, 4));
    EXPECT_FALSE(store.getKoChat(12, 4));
    EXPECT_FALSE(error);
}

TEST(KoBMDbPorchKoChatE2E, IdListsAnswerNoneWhenEmptyAndNothingForZeros) {
    KoBMDbPorchStoreTestUser user(4543);
    KoBMDbPorchKoChat store(*user.porch);
    auto untouched = kotest::untouchedError();
    EXPECT_FALSE(store.batchGetKoChatCardWithImids({}, &untouched));
    EXPECT_FALSE(store.batchGetKoChatMembersWithImids({}, &untouched));
    EXPECT_FALSE(store.batchGetKoChatsWithImids({}, &untouched));
    EXPECT_EQ(untouched, kotest::untouchedError());

    for (const char* table : {"KoChat", "KoChatCard", "KoChatMember"})
        KoSqlDatabase::forceErrorForTableForTesting(table, 11);
    EXPECT_EQ(store.batchGetKoChatCardWithImids({0, 0}), Json::array());
    EXPECT_EQ(store.batchGetKoChatMembersWithImids({0}), Json::array());
    EXPECT_EQ(store.batchGetKoChatsWithImids({0})->size(), 0u);
    EXPECT_EQ(user.porch->getTableName("KoChat"), "KoChat");
}

TEST(KoBMDbPorchKoChatE2E, ABatchWithAFailedRecordAnswersFalseAndAnEmptyOneTrue) {
    KoBMDbPorchStoreTestUser user(4544);
    KoBMDbPorchKoChat store(*user.porch);
    ko::Error error;
    EXPECT_FALSE(store.updateKoChats(
        {koChatTestGroup(1, Json{{"bad", "\xff"}}), koChatTestGroup(2), koChatTestGroup(3)}, &error));
    EXPECT_EQ(error.code, KoBMDbPorch::kBadJson);
    EXPECT_EQ(store.batchGetKoChats(true, 0).size(), 2u);
    error = {};
    EXPECT_TRUE(store.updateKoChats({}, &error));
    EXPECT_FALSE(error);
}

TEST(KoBMDbPorchKoChatE2E, CodeElevenOnAnyOfTheThreeTablesRemapsItAndTheNextReadFindsItEmpty) {
    const struct {
        const char* table;
        std::function<void(KoBMDbPorchKoChat&)> fill;
        std::function<bool(KoBMDbPorchKoChat&, ko::Error&)> operation;  // true: found rows / wrote
        std::function<bool(KoBMDbPorchKoChat&)> anyRows;
    } cases[] = {
        {"KoChat", [](auto& s) { s.updateKoChats({koChatTestGroup(1)}); },
         [](auto& s, auto& e) { return s.getKoChat(1, 4, &e).has_value(); },
         [](auto& s) { return !s.batchGetKoChats(true, 0).empty(); }},
        {"KoChat", [](auto& s) { s.updateKoChats({koChatTestGroup(1)}); },
         [](auto& s, auto& e) { return s.updateKoChats({koChatTestGroup(2)}, &e); },
         [](auto& s) { return !s.batchGetKoChats(true, 0).empty(); }},
        {"KoChatCard", [](auto& s) { s.updateKoChatCard(1, 4, 1, Json::array()); },
         [](auto& s, auto& e) { return !s.batchGetKoChatCardWithImids({1}, &e)->empty(); },
         [](auto& s) { return !s.getKoChatCard(1, 4).empty(); }},
        {"KoChatCard", [](auto& s) { s.updateKoChatCard(1, 4, 1, Json::array()); },
         [](auto& s, auto& e) { return s.deleteKoChatCard(1, 4, &e); },
         [](auto& s) { return !s.getKoChatCard(1, 4).empty(); }},
        {"KoChatMember", [](auto& s) { s.updateKoChatMembers(1, 4, 1, Json::array()); },
         [](auto& s, auto& e) { return !s.getKoChatMembers(1, 4, &e)->empty(); },
         [](auto& s) { return !s.getKoChatMembers(1, 4)->empty(); }},
        {"KoChatMember", [](auto& s) { s.updateKoChatMembers(1, 4, 1, Json::array()); },
         [](auto& s, auto& e) { return s.updateKoChatMembers(2, 4, 1, Json::array(), &e); },
         [](auto& s) { return !s.getKoChatMembers(1, 4)->empty(); }},
    };
    std::int64_t uid = 4550;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        KoBMDbPorchStoreTestUser user(uid++);
        KoBMDbPorchKoChat store(*user.porch);
        c.fill(store);
        ASSERT_TRUE(c.anyRows(store));

        // Another code fails the operation and leaves the table alone.
        KoSqlDatabase::forceErrorForTableForTesting(c.table, 1);
        ko::Error error;
        EXPECT_FALSE(c.operation(store, error));
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(user.porch->getTableName(c.table), c.table);

        kotest::LogCapture log;
        KoSqlDatabase::forceErrorForTableForTesting(c.table, 11);
        error = {};
        EXPECT_FALSE(c.operation(store, error));
        EXPECT_EQ(error.code, 11);
        const auto newName = c.table + user.repairSuffix();
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
            return line.message.find(std::string("数据库表 ") + c.table + " 损坏， 重新映射建表 " +
                                     newName) != std::string::npos;
        }));
        EXPECT_EQ(user.porch->getTableName(c.table), newName);
        KoSqlDatabase::clearForcedErrorsForTesting();
        EXPECT_FALSE(c.anyRows(store));
    }
}

}  // namespace
