#include "Biz/DB/KoBMDbPorch.h"

#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Facade/KoBMContextPartsFactory.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

using ko::KoBMDbPorch;
using ko::KoSqlDatabase;
using ko::ZTKoDatabasePool;
using Json = KoBMDbPorch::Json;

constexpr const char* kPorchTestKey = "fedcba9876543210fedcba9876543210";

// A keyed pool over a fresh file of its own, destroyed afterwards.
struct PorchTestDatabase {
    std::shared_ptr<ZTKoDatabasePool> pool;
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();

    explicit PorchTestDatabase(const std::string& name) {
        const auto folder = kotest::dataRoot() / "KoBMDbPorchTest";
        std::filesystem::create_directories(folder);
        pool = ZTKoDatabasePool::poolWithDBPath(folder / name);
        pool->setCipherKeyValue(std::string(kPorchTestKey));
    }
    ~PorchTestDatabase() { pool->destroy(); }

    void exec(const std::string& sql, const std::vector<ko::KoSqlValue>& arguments = {}) {
        pool->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            EXPECT_TRUE(db->executeUpdate(sql, arguments)) << sql << ": " << db->lastErrorMessage();
        });
    }
    Json query(const std::string& sql) {
        Json rows = Json::array();
        pool->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error&) {
            ASSERT_TRUE(db);
            auto set = db->executeQuery(sql);
            ASSERT_TRUE(set) << sql << ": " << db->lastErrorMessage();
            rows = KoBMDbPorch::queryByDbResultSet(*set);
        });
        return rows;
    }
    void makeTableMap() {
        exec(
            "CREATE TABLE IF NOT EXISTS KOTableMap (TABLENAME text NOT NULL primary key, MAPNAME text, "
            "DELETE_CONTACT_BASEMSGID integer)");
    }
};

TEST(KoBMDbPorchTest, BuildersMakeTheExactTexts) {
    EXPECT_EQ(KoBMDbPorch::genInsertSQL(Json{{"x", 1}}, "T"), "insert or replace into T (x) values (:x)");
    EXPECT_EQ(KoBMDbPorch::genInsertSQL(Json{{"a", 1}, {"b", "2"}}, "T"),
              "insert or replace into T (a, b) values (:a, :b)");
    EXPECT_EQ(KoBMDbPorch::genUpdateSQL(Json{{"a", 1}, {"b", 2}}, "T"), "update T set a = :a, b = :b ");
    EXPECT_EQ(KoBMDbPorch::genUpdateSQL(Json{{"CONFIG_VALUE", 1}}, "KOConfig_1700000000000"),
              "update KOConfig_1700000000000 set CONFIG_VALUE = :CONFIG_VALUE ");
}

TEST(KoBMDbPorchTest, BuildersRefuseNamesThatAreNoIdentifiers) {
    kotest::LogCapture log;
    const struct {
        Json dictionary;
        const char* table;
        int code;
    } cases[] = {
        {Json{{"a) values (1); drop table T; --", 1}}, "T", KoBMDbPorch::kBadIdentifier},
        {Json{{"ok", 1}, {"a b", 2}}, "T", KoBMDbPorch::kBadIdentifier},
        {Json{{"1a", 1}}, "T", KoBMDbPorch::kBadIdentifier},
        {Json{{"a", 1}}, "T; drop table X", KoBMDbPorch::kBadIdentifier},
        {Json{{"a", 1}}, "", KoBMDbPorch::kBadIdentifier},
        {Json::object(), "T", KoBMDbPorch::kEmptyDictionary},
        {Json::array({1}), "T", KoBMDbPorch::kEmptyDictionary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary.dump() + " on " + c.table);
        ko::Error insertError;
        ko::Error updateError;
        EXPECT_FALSE(KoBMDbPorch::genInsertSQL(c.dictionary, c.table, &insertError));
        EXPECT_FALSE(KoBMDbPorch::genUpdateSQL(c.dictionary, c.table, &updateError));
        EXPECT_EQ(insertError.code, c.code);
        EXPECT_EQ(updateError.code, c.code);
        EXPECT_EQ(insertError.domain, KoBMDbPorch::kErrorDomain);
    }
    EXPECT_EQ(log.errorsContaining("refused"), 10);
}

TEST(KoBMDbPorchTest, JsonHelpersAnswerNothingForNothing) {
    ko::Error error;
    EXPECT_TRUE(KoBMDbPorch::objectFromJsonString("", &error).is_null());
    EXPECT_FALSE(error);
    EXPECT_EQ(KoBMDbPorch::jsonStringFromObject(nullptr, &error), "");
    EXPECT_FALSE(error);
    EXPECT_EQ(KoBMDbPorch::objectFromJsonString("{\"a\":[1,2]}"), (Json{{"a", {1, 2}}}));
    EXPECT_TRUE(KoBMDbPorch::objectFromJsonString("{broken", &error).is_null());
    EXPECT_EQ(error.code, KoBMDbPorch::kBadJson);

    error = {};
    EXPECT_EQ(KoBMDbPorch::jsonStringFromObject(Json{{"a", 1}}), "{\n  \"a\": 1\n}");
    EXPECT_EQ(KoBMDbPorch::jsonStringFromObject(Json("\xff\xfe"), &error), "");
    EXPECT_EQ(error.code, KoBMDbPorch::kBadJson);
}

TEST(KoBMDbPorchE2E, StoredMapRowsWithoutAUsableNameAreIgnored) {
    PorchTestDatabase file("map.sqlite");
    file.makeTableMap();
    const char* insert = "replace into KOTableMap(TABLENAME,MAPNAME,DELETE_CONTACT_BASEMSGID) values(?,?,?)";
    file.exec(insert, {"KOConfig", "KOConfig_5", 0});
    file.exec(insert, {"KoChat", "", 0});
    file.exec(insert, {"", "Orphan_1", 0});
    file.exec(insert, {"KOCalendar", "x; drop table KOConfig", 0});
    file.exec(insert, {"KOMessage_2_1001", "KOMessage_2_1001_9", std::uint64_t{18446744073709551615ULL}});

    kotest::LogCapture log;
    KoBMDbPorch porch(file.pool, file.clock);
    EXPECT_EQ(porch.getTableName("KOConfig"), "KOConfig_5");
    EXPECT_EQ(porch.getTableName("KoChat"), "KoChat");
    EXPECT_EQ(porch.getTableName("KOCalendar"), "KOCalendar");
    EXPECT_EQ(porch.getTableName("Unmapped"), "Unmapped");
    EXPECT_EQ(porch.getTableName(""), "");
    const auto map = porch.corruptTableMap();
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("KOMessage_2_1001").deleteContact_Basemsgid, 18446744073709551615ULL);
    EXPECT_EQ(porch.tableMap(), map);
}

TEST(KoBMDbPorchE2E, APorchWithoutTheMapTableMapsEveryNameToItself) {
    PorchTestDatabase file("nomap.sqlite");
    KoBMDbPorch porch(file.pool, file.clock);
    EXPECT_TRUE(porch.corruptTableMap().empty());
    EXPECT_EQ(porch.getTableName("KOConfig"), "KOConfig");
}

TEST(KoBMDbPorchE2E, ARepairMapsTheTableToANameWithTheMillisecondsAndSurvivesARestart) {
    PorchTestDatabase file("repair.sqlite");
    file.makeTableMap();
    KoBMDbPorch porch(file.pool, file.clock);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(file.clock->wallNow().time_since_epoch());
    const auto expected = "KOConfig_" + std::to_string(ms.count());
    porch.registerTable("KOConfig");

    std::string first;
    file.pool->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error&) {
        first = porch.repairCorruptTable("KOConfig", db);
    });
    EXPECT_EQ(first, expected);
    EXPECT_EQ(porch.getTableName("KOConfig"), expected);
    EXPECT_FALSE(porch.isTableRegistered("KOConfig"));

    file.clock->advance(std::chrono::milliseconds(1));
    std::string second;
    file.pool->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error&) {
        second = porch.repairCorruptTable("KOConfig", db);
    });
    EXPECT_NE(second, first);

    KoBMDbPorch restarted(file.pool, file.clock);
    EXPECT_EQ(restarted.getTableName("KOConfig"), second);
}

TEST(KoBMDbPorchE2E, ACorruptGroupChatTableIsCreatedAgainUnderItsNewName) {
    PorchTestDatabase file("forrepair.sqlite");
    file.makeTableMap();
    KoBMDbPorch porch(file.pool, file.clock);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(file.clock->wallNow().time_since_epoch());
    const auto newName = "KoChat_" + std::to_string(ms.count());

    file.pool->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error&) {
        ASSERT_TRUE(db);
        EXPECT_TRUE(porch.createTableWithConnection({}, "KoChat", db));
        EXPECT_TRUE(porch.isTableRegistered("KoChat"));
        // Another code than 11 changes nothing.
        EXPECT_FALSE(
            porch.processCorruptTable("KoChat", "KoChat", db, ko::Error("KoSqlDatabase", 26, "not a db")));
        EXPECT_EQ(porch.getTableName("KoChat"), "KoChat");
        EXPECT_TRUE(
            porch.processCorruptTable("KoChat", "KoChat", db, ko::Error("KoSqlDatabase", 11, "malformed")));
        EXPECT_EQ(porch.getTableName("KoChat"), newName);
        EXPECT_TRUE(porch.isTableRegistered(newName));
        EXPECT_FALSE(porch.createTableWithConnection({}, "KoSomethingElse", db));
        EXPECT_TRUE(porch.createTableWithConnection({}, "KOCalendar", db));
    });
    const auto indexes =
        file.query("select name from sqlite_master where type='index' and tbl_name='" + newName + "'");
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0]["name"], newName + "_UNIX_INDEX_UID");
    EXPECT_EQ(
        file.query("select name from sqlite_master where type='index' and tbl_name='KOCalendar'").size(), 3u);
}

TEST(KoBMDbPorchE2E, DictionaryParametersAreStoredAsPrettyJson) {
    PorchTestDatabase file("params.sqlite");
    file.exec("CREATE TABLE T (id integer primary key, data text, n integer, note text)");
    KoBMDbPorch porch(file.pool, file.clock);
    const Json data = {{"k", {1, 2}}, {"s", "O'Brien"}};
    const auto sql = KoBMDbPorch::genInsertSQL(Json{{"id", 0}, {"data", 0}, {"n", 0}, {"note", 0}}, "T");
    ASSERT_TRUE(sql);
    std::int64_t rowId = 0;
    ko::Error error;
    EXPECT_TRUE(porch.execute_updateWithDictParam(
        *sql, Json{{"id", 7}, {"data", data}, {"n", 3}, {"note", "x'); drop table T; --"}}, &rowId, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(rowId, 7);
    const auto rows = porch.execute_query("select data, n, note from T", &error);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0]["data"], data.dump(2));
    EXPECT_EQ((*rows)[0]["n"], 3);
    EXPECT_EQ((*rows)[0]["note"], "x'); drop table T; --");
}

TEST(KoBMDbPorchE2E, RunnersReportTheStatementErrorAndLogItOnce) {
    PorchTestDatabase file("runners.sqlite");
    KoBMDbPorch porch(file.pool, file.clock);
    kotest::LogCapture log;
    ko::Error error;
    EXPECT_FALSE(porch.execute_update("insert into Missing values (1)", &error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.message.rfind("no such table:", 0), 0u) << error.message;
    int lines = 0;
    for (const auto& line : log.lines())
        if (line.message.find("DB Error--when execute sql[insert into Missing values (1)]") !=
            std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1);

    error = {};
    EXPECT_TRUE(porch.execute_update("create table R (v integer)", &error));
    EXPECT_TRUE(porch.execute_updateWithError(&error, "insert into R values (?)", {42}));
    std::int64_t rowId = 0;
    EXPECT_TRUE(porch.execute_insert("insert into R values (43)", &rowId, &error));
    EXPECT_EQ(rowId, 2);
    EXPECT_TRUE(porch.execute_delete("delete from R where v = 42", &error));
    EXPECT_EQ(porch.execute_query("select v from R", &error), (Json{{{"v", 43}}}));
    EXPECT_FALSE(porch.execute_query("select nothing from Nowhere", &error));
    EXPECT_FALSE(porch.execute_updateWithDictParam("insert into R values (:v)", Json::array({1}), &error));
    EXPECT_EQ(error.code, KoBMDbPorch::kBadJson);
}

}  // namespace

namespace {

TEST(KoBMDbPorchE2E, TheContextFactoryMakesAPorchOverTheUsersPool) {
    PorchTestDatabase file("factory.sqlite");
    ko::KoBMContextPartsFactory factory;
    EXPECT_FALSE(factory.makeDbPorch(nullptr));
    const auto porch = factory.makeDbPorch(file.pool);
    ASSERT_TRUE(porch);
    EXPECT_EQ(porch->databasePool(), file.pool);
}

}  // namespace
