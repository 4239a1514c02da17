#include "Biz/DB/KoBMDbPorchCharacterDAO.h"

#include "KoBMDbPorchStoreTestUser.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ko::KoBMDAOCharacter;
using ko::KoBMDbPorch;
using ko::KoBMDbPorchCharacterDAO;
using ko::KoSqlDatabase;
using kotest::KoBMDbPorchStoreTestUser;
using Json = KoBMDbPorch::Json;

KoBMDAOCharacter characterTestRecord(std::int64_t id, std::int32_t type, std::int64_t team = 0,
                                     std::int64_t order = 0, Json data = nullptr) {
    KoBMDAOCharacter c;
    c.characterId = id;
    c.characterType = type;
    c.teamId = team;
    c.orderValue = order;
    c.data = std::move(data);
    return c;
}

std::vector<std::int64_t> characterTestIds(const std::vector<KoBMDAOCharacter>& rows) {
    std::vector<std::int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.characterId);
    return ids;
}

bool characterTestLogged(const kotest::LogCapture& log, const std::string& text) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.message.find(text) != std::string::npos; });
}

TEST(KoBMDbPorchCharacterDAOE2E, OneIdUnderTwoTypesIsTwoRowsAndASecondWriteReplacesTheRowWhole) {
    KoBMDbPorchStoreTestUser user(4501);
    KoBMDbPorchCharacterDAO store(*user.porch);

    auto person = characterTestRecord(7, 3, 2, 9, Json{{"name", "Ann"}});
    person.timeStamp = 1700000000000;
    person.cTimeStamp = 5;
    person.characterRelation = 4;
    ko::Error error;
    ASSERT_TRUE(store.updateCharacter(person, &error)) << error.describe();
    ASSERT_TRUE(store.updateCharacter(characterTestRecord(7, 8, 0, 1, Json{{"name", "Bot"}}), &error));

    const auto read = store.getCharacter(7, 3, &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->teamId, 2);
    EXPECT_EQ(read->orderValue, 9);
    EXPECT_EQ(read->timeStamp, 1700000000000);
    EXPECT_EQ(read->cTimeStamp, 5);
    EXPECT_EQ(read->characterRelation, 0);
    EXPECT_EQ(read->data, (Json{{"name", "Ann"}}));
    ASSERT_TRUE(store.getCharacter(7, 8));
    EXPECT_EQ(store.getCharacter(7, 8)->data, (Json{{"name", "Bot"}}));
    EXPECT_FALSE(store.getCharacter(7, 4));

    // The second write of (7, 3) carries zeros and no map: all of it lands.
    ASSERT_TRUE(store.updateCharacter(characterTestRecord(7, 3), &error));
    const auto replaced = store.getCharacter(7, 3);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->teamId, 0);
    EXPECT_EQ(replaced->orderValue, 0);
    EXPECT_EQ(replaced->timeStamp, 0);
    EXPECT_TRUE(replaced->data.is_null());
    EXPECT_EQ(user.query("select DATA from KOCharacter where CHAR_ID = 7 and CHAR_TYPE = 3"),
              (Json{{{"DATA", ""}}}));
    EXPECT_EQ(user.query("select count(*) as n from KOCharacter")[0]["n"], 2);
}

TEST(KoBMDbPorchCharacterDAOE2E, QuotesInTextAreStoredAndReadBackUnchanged) {
    KoBMDbPorchStoreTestUser user(4502);
    KoBMDbPorchCharacterDAO store(*user.porch);
    const Json data = {{"name", "O'Brien \"the\" '); drop table KOCharacter; --"}};
    ASSERT_TRUE(store.updateCharacter(characterTestRecord(1, 3, 0, 0, data)));
    EXPECT_EQ(store.getCharacter(1, 3)->data, data);

    const std::string text = R"({"name":"it's \"quoted\""})";
    ko::Error error;
    ASSERT_TRUE(store.updateCharacter(1, 3, Json{{"DATA", text}, {"order_value", 4}}, &error))
        << error.describe();
    const auto read = store.getCharacter(1, 3);
    EXPECT_EQ(read->data, Json::parse(text));
    EXPECT_EQ(read->orderValue, 4);

    EXPECT_TRUE(store.updateGroupCard(9, 1, Json{{"n", "a'b"}}));
    EXPECT_EQ(store.getGroupCard(), (Json{{{"gid", 9}, {"data", {{"n", "a'b"}}}}}));
}

TEST(KoBMDbPorchCharacterDAOE2E, ReadsOfATypeApplyTheirFiltersOrderAndCount) {
    KoBMDbPorchStoreTestUser user(4503);
    KoBMDbPorchCharacterDAO store(*user.porch);
    std::vector<KoBMDAOCharacter> rows{
        characterTestRecord(1, 5, 0, 1),   characterTestRecord(2, 5, -1, 2), characterTestRecord(3, 5, 3, 3),
        characterTestRecord(11, 4, 0, -1), characterTestRecord(12, 4, 0, 5), characterTestRecord(13, 4, 0, 2),
    };
    for (int i = 0; i < 12; ++i) rows.push_back(characterTestRecord(100 + i, 3, i % 2, i));
    ko::Error error;
    ASSERT_TRUE(store.updateCharacters(rows, &error)) << error.describe();

    EXPECT_EQ(characterTestIds(store.getLastCharactersWithType(5, true, 0, &error)),
              (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(characterTestIds(store.getLastCharactersWithType(4, false, 0, &error)),
              (std::vector<std::int64_t>{13, 12}));
    EXPECT_EQ(characterTestIds(store.getLastCharactersWithType(4, true, 1, &error)),
              (std::vector<std::int64_t>{12}));
    EXPECT_EQ(store.getLastCharactersWithType(3, true, 0, &error).size(), 12u);
    EXPECT_EQ(store.getLastCharactersWithType(3, true, 10, &error).size(), 10u);
    EXPECT_EQ(store.getAllCharactersWithType(3, 10, true, &error).size(), 12u);
    EXPECT_EQ(store.getAllCharactersWithType(3, 10, false, &error).size(), 10u);
    EXPECT_EQ(characterTestIds(store.getCharactersWithType(3, 1, &error)),
              (std::vector<std::int64_t>{111, 109, 107, 105, 103, 101}));
    EXPECT_EQ(characterTestIds(store.getCharactersWithType(5, 3, false, &error)),
              (std::vector<std::int64_t>{3}));
    EXPECT_FALSE(error);
}

TEST(KoBMDbPorchCharacterDAOE2E, ReadsByIdListDropZerosAndRunNothingWithoutAnId) {
    KoBMDbPorchStoreTestUser user(4504);
    KoBMDbPorchCharacterDAO store(*user.porch);
    ASSERT_TRUE(store.updateCharacters(
        {characterTestRecord(1, 3), characterTestRecord(2, 3), characterTestRecord(2, 8)}));

    const auto found = store.getCharactersWithImids({0, 2, 1, 77}, 3);
    ASSERT_TRUE(found);
    auto ids = characterTestIds(*found);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2}));

    // A statement would meet the forced corruption and remap the table.
    KoSqlDatabase::forceErrorForTableForTesting("KOCharacter", 11);
    for (const auto& list : {std::vector<std::int64_t>{}, std::vector<std::int64_t>{0, 0}}) {
        auto error = kotest::untouchedError();
        EXPECT_FALSE(store.getCharactersWithImids(list, 3, &error));
        EXPECT_EQ(error, kotest::untouchedError());
    }
    EXPECT_EQ(user.porch->getTableName("KOCharacter"), "KOCharacter");
}

TEST(KoBMDbPorchCharacterDAOE2E, DeletingOlderThanAClientStampKeepsEmptyAndEqualStamps) {
    KoBMDbPorchStoreTestUser user(4505);
    KoBMDbPorchCharacterDAO store(*user.porch);
    user.exec(
        "insert into KOCharacter (CHAR_ID, CHAR_TYPE, CLIENT_TIME_STAMP, DATA) values (1, 3, NULL, '')");
    for (const auto& [id, stamp] : {std::pair{2, 100}, {3, 50}, {4, 150}}) {
        auto c = characterTestRecord(id, id == 3 ? 8 : 3);
        c.cTimeStamp = stamp;
        ASSERT_TRUE(store.updateCharacter(c));
    }
    ASSERT_TRUE(store.deleteCharactersOlderThanCTimeStamp(100));
    EXPECT_EQ(user.query("select CHAR_ID from KOCharacter order by CHAR_ID"),
              (Json{{{"CHAR_ID", 1}}, {{"CHAR_ID", 2}}, {{"CHAR_ID", 4}}}));
    ASSERT_TRUE(store.deleteCharacter(4, 3));
    ASSERT_TRUE(store.deleteCharacter(4, 3));  // an absent row is no failure
    EXPECT_FALSE(store.getCharacter(4, 3));
}

TEST(KoBMDbPorchCharacterDAOE2E, ChangeMapsThatAreEmptyOrNameNoColumnAreRefusedBeforeAnyStatement) {
    KoBMDbPorchStoreTestUser user(4506);
    KoBMDbPorchCharacterDAO store(*user.porch);
    ASSERT_TRUE(store.updateCharacter(characterTestRecord(1, 3, 0, 7)));
    KoSqlDatabase::forceErrorForTableForTesting("KOCharacter", 11);
    kotest::LogCapture log;
    const struct {
        Json change;
        int code;
    } cases[] = {
        {Json::object(), KoBMDbPorch::kEmptyDictionary},
        {Json{{"NO_SUCH_COLUMN", 1}}, KoBMDbPorch::kBadIdentifier},
        {Json{{"ORDER_VALUE", 1}, {"ORDER_VALUE = 0 where 1; --", 2}}, KoBMDbPorch::kBadIdentifier},
        {Json::array({1}), KoBMDbPorch::kEmptyDictionary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.dump());
        ko::Error error;
        EXPECT_FALSE(store.updateCharacter(1, 3, c.change, &error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.domain, KoBMDbPorch::kErrorDomain);
        ko::Error batchError;
        EXPECT_FALSE(store.updateCharacters({ko::UpdateCharacterDAO{1, c.change}}, 3, &batchError));
        EXPECT_EQ(batchError.code, c.code);
    }
    EXPECT_EQ(user.porch->getTableName("KOCharacter"), "KOCharacter");
    KoSqlDatabase::clearForcedErrorsForTesting();
    EXPECT_EQ(store.getCharacter(1, 3)->orderValue, 7);
}

TEST(KoBMDbPorchCharacterDAOE2E, ABatchWithAFailedRowWritesTheOthersAndAnswersFalseWithTheFirstError) {
    KoBMDbPorchStoreTestUser user(4507);
    KoBMDbPorchCharacterDAO store(*user.porch);
    // Text that is not UTF-8 cannot become JSON: that row fails, the others land.
    ko::Error error;
    EXPECT_FALSE(store.updateCharacters({characterTestRecord(1, 3, 0, 0, Json{{"bad", "\xff"}}),
                                         characterTestRecord(2, 3), characterTestRecord(3, 3)},
                                        &error));
    EXPECT_EQ(error.code, KoBMDbPorch::kBadJson);
    EXPECT_FALSE(store.getCharacter(1, 3));
    EXPECT_TRUE(store.getCharacter(2, 3));
    EXPECT_TRUE(store.getCharacter(3, 3));

    error = {};
    EXPECT_FALSE(store.updateCharacters(
        {ko::UpdateCharacterDAO{2, Json{{"BOGUS", 1}}}, ko::UpdateCharacterDAO{3, Json{{"TEAM_ID", 6}}}}, 3,
        &error));
    EXPECT_EQ(error.code, KoBMDbPorch::kBadIdentifier);
    EXPECT_EQ(store.getCharacter(3, 3)->teamId, 6);

    auto untouched = kotest::untouchedError();
    EXPECT_FALSE(store.updateCharacters(std::vector<KoBMDAOCharacter>{}, &untouched));
    EXPECT_EQ(untouched, kotest::untouchedError());
    EXPECT_TRUE(store.updateCharacters(std::vector<ko::UpdateCharacterDAO>{}, 3, &error));
}

TEST(KoBMDbPorchCharacterDAOE2E, CodeElevenRemapsTheTableAndTheNextReadFindsItEmpty) {
    const struct {
        const char* name;
        std::function<bool(KoBMDbPorchCharacterDAO&, ko::Error&)> operation;
    } cases[] = {
        {"read one", [](auto& s, auto& e) { return s.getCharacter(1, 3, &e).has_value(); }},
        {"read a type",
         [](auto& s, auto& e) { return !s.getLastCharactersWithType(3, true, 0, &e).empty(); }},
        {"whole write", [](auto& s, auto& e) { return s.updateCharacter(characterTestRecord(2, 3), &e); }},
        {"partial",
         [](auto& s, auto& e) {
             return s.updateCharacter(1, 3, Json{{"TEAM_ID", 1}}, &e);
         }},
        {"delete", [](auto& s, auto& e) { return s.deleteCharacter(1, 3, &e); }},
    };
    std::int64_t uid = 4510;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KoBMDbPorchStoreTestUser user(uid++);
        KoBMDbPorchCharacterDAO store(*user.porch);
        ASSERT_TRUE(store.updateCharacter(characterTestRecord(1, 3)));
        kotest::LogCapture log;
        KoSqlDatabase::forceErrorForTableForTesting("KOCharacter", 11);
        ko::Error error;
        EXPECT_FALSE(c.operation(store, error));
        EXPECT_EQ(error.code, 11);
        EXPECT_TRUE(characterTestLogged(log, "数据库表 KOCharacter 损坏， 重新映射建表"));
        EXPECT_EQ(user.porch->getTableName("KOCharacter"), "KOCharacter" + user.repairSuffix());
        KoSqlDatabase::clearForcedErrorsForTesting();
        EXPECT_TRUE(store.getLastCharactersWithType(3, true, 0, &error).empty());
        EXPECT_EQ(user.query("select count(*) as n from KOCharacter")[0]["n"], 1);  // the old table stays
        // The table's repair is enough: no rebuild of the whole file is asked for.
        EXPECT_FALSE(std::filesystem::exists(user.pool()->DBPath().parent_path() / ".dbError"));
    }
}

TEST(KoBMDbPorchCharacterDAOE2E, OtherErrorCodesLeaveTheTableInPlace) {
    KoBMDbPorchStoreTestUser user(4520);
    KoBMDbPorchCharacterDAO store(*user.porch);
    ASSERT_TRUE(store.updateCharacter(characterTestRecord(1, 3)));
    KoSqlDatabase::forceErrorForTableForTesting("KOCharacter", 10);
    ko::Error error;
    EXPECT_FALSE(store.getCharacter(1, 3, &error));
    EXPECT_EQ(error.code, 10);
    KoSqlDatabase::clearForcedErrorsForTesting();
    EXPECT_EQ(user.porch->getTableName("KOCharacter"), "KOCharacter");
    EXPECT_TRUE(store.getCharacter(1, 3));
}

TEST(KoBMDbPorchCharacterDAOE2E, GroupCardsKeepOneRowPerGroupAndTheirStamp) {
    KoBMDbPorchStoreTestUser user(4521);
    KoBMDbPorchCharacterDAO store(*user.porch);
    EXPECT_EQ(store.getGroupCardStampTime(5), 0);
    ASSERT_TRUE(store.updateGroupCard(5, 1700000000000, Json{{"a", 1}}));
    EXPECT_EQ(store.getGroupCardStampTime(5), 1700000000000);
    ASSERT_TRUE(store.updateGroupCard(5, -1, Json{{"a", 2}}));
    EXPECT_EQ(store.getGroupCardStampTime(5), 0);  // a whole-row write without a stamp loses it
    ASSERT_TRUE(store.updateGroupCard(6, 3, nullptr));
    EXPECT_EQ(store.getGroupCard(),
              (Json{{{"gid", 5}, {"data", {{"a", 2}}}}, {{"gid", 6}, {"data", nullptr}}}));
}

TEST(KoBMDbPorchCharacterDAOE2E, AStoreCreatesItsTableWhereTheFileHasNone) {
    KoBMDbPorchStoreTestUser user(4522);
    user.exec("drop table KOCharacter");
    KoBMDbPorchCharacterDAO store(*user.porch);
    user.pool()->getDatabase([&](const KoBMDbPorch::DatabasePtr& db, const ko::Error&) {
        EXPECT_TRUE(store.createCharacterTableWithConnection(db));
    });
    EXPECT_TRUE(user.porch->isTableRegistered("KOCharacter"));
    EXPECT_EQ(user.query("select name from sqlite_master where type='index' and tbl_name='KOCharacter' "
                         "and name not like 'sqlite_%' order by name"),
              (Json{{{"name", "KOCharacter_INDEX_CHAR_TYPE"}}, {{"name", "KOCharacter_UK"}}}));
    EXPECT_TRUE(store.updateCharacter(characterTestRecord(1, 3)));
}

}  // namespace
