#include "Biz/DB/ZTDatabaseUpdater.h"

#include "Biz/Common/BaseDataProvider.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Util/PropertyList.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ko::KoSqlDatabase;
using ko::ZTDatabaseUpdater;
using Json = ZTDatabaseUpdater::Json;

fs::path updaterTestDbFolder(std::int64_t uid) {
    return ko::BaseDataProvider::dictionaryFolder(uid);
}
fs::path updaterTestConfig(std::int64_t uid) {
    return updaterTestDbFolder(uid).parent_path() / "user_config.plist";
}

std::string updaterTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void updaterTestWrite(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The backups in the folder ("ZantoKoDatabaseBackUp" + 17 digits + ".sqlite"), by name.
std::vector<std::string> updaterTestBackups(const fs::path& folder) {
    static const std::regex name(R"(ZantoKoDatabaseBackUp\d{17}\.sqlite)");
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), name))
            found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

// Exactly one backup, holding `bytes`; answers its name ("" when not so).
std::string updaterTestOneBackupHolding(const fs::path& folder, const std::string& bytes) {
    const auto backups = updaterTestBackups(folder);
    EXPECT_EQ(backups.size(), 1u);
    if (backups.size() != 1) return {};
    EXPECT_EQ(updaterTestRead(folder / backups[0]), bytes);
    return backups[0];
}

std::optional<Json> updaterTestVersion(std::int64_t uid) {
    const auto config = ko::PropertyList::readFile(updaterTestConfig(uid));
    if (!config || !config->contains("database_ver")) return std::nullopt;
    return (*config)["database_ver"];
}

void updaterTestExec(ZTDatabaseUpdater& updater, const std::string& sql) {
    updater.databasePool()->getDatabase(
        [&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            EXPECT_TRUE(db->executeUpdate(sql)) << sql << ": " << db->lastErrorMessage();
        });
}

Json updaterTestQuery(ZTDatabaseUpdater& updater, const std::string& sql) {
    Json rows = Json::array();
    updater.databasePool()->getDatabase(
        [&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            auto set = db->executeQuery(sql);
            ASSERT_TRUE(set) << sql << ": " << db->lastErrorMessage();
            while (set->next()) rows.push_back(set->rowDictionary());
        });
    return rows;
}

int updaterTestErrorLines(const kotest::LogCapture& log) {
    int errors = 0;
    for (const auto& line : log.lines())
        if (line.level >= 3) ++errors;
    return errors;
}

struct UpdaterTestForcedErrors {
    ~UpdaterTestForcedErrors() { KoSqlDatabase::clearForcedErrorsForTesting(); }
};

TEST(ZTDatabaseUpdaterTest, VersionsCompareNumerically) {
    const struct {
        const char* a;
        const char* b;
        std::optional<int> order;
    } cases[] = {
        {"10.0", "2.0", 1},          {"2.0", "10.0", -1},
        {"4.5", "4.5", 0},           {"4.5", "4.50", -1},
        {"4.10", "4.9", 1},          {"4", "4.0", 0},
        {"1.0", "", std::nullopt},   {"4.x", "4.0", std::nullopt},
        {"4.", "4.0", std::nullopt}, {"-1.0", "1.0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(ZTDatabaseUpdater::compareVersions(c.a, c.b), c.order);
    }
}

TEST(ZTDatabaseUpdaterTest, UserIdsBelowOneOpenNothing) {
    for (const std::int64_t uid : {0, -7}) {
        SCOPED_TRACE(uid);
        ZTDatabaseUpdater updater(uid);
        EXPECT_FALSE(updater.databasePool());
        EXPECT_FALSE(updater.checkNeedUpdate());
        EXPECT_FALSE(updater.upgradeDatabaseWithObserver());
        EXPECT_FALSE(fs::exists(updaterTestDbFolder(uid)));
        EXPECT_FALSE(fs::exists(updaterTestConfig(uid)));
    }
}

TEST(ZTDatabaseUpdaterE2E, AFirstLoginCreatesTheSchemaAndRecordsTheLatestVersionWithoutAnError) {
    kotest::LogCapture log;
    std::string fileHead;
    {
        ZTDatabaseUpdater updater(1001);
        ASSERT_TRUE(updater.databasePool());
        EXPECT_TRUE(updater.isFirstCreateDb());
        EXPECT_TRUE(updater.databasePool()->mainDataBase());
        EXPECT_FALSE(updater.checkNeedUpdate());
        EXPECT_EQ(updaterTestVersion(1001), Json("4.5"));
        const auto tables = updaterTestQuery(updater, "select name from sqlite_master where type='table'");
        std::set<std::string> names;
        for (const auto& row : tables) names.insert(row["name"]);
        for (const char* table :
             {"KOTableMap", "KOConfig", "KoLogFileV3", "KoChat", "KOConversation", "KOCloudFile"})
            EXPECT_EQ(names.count(table), 1u) << table;
        updaterTestExec(updater, "insert into KOConfig values (1, 2, 'k', 'v')");
    }
    EXPECT_EQ(updaterTestErrorLines(log), 0);
    const auto key = ZTDatabaseUpdater::databaseKey(1001);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.message.find(*key), std::string::npos) << line.message;
    // Encrypted on disk, readable again at the next login.
    EXPECT_NE(updaterTestRead(updaterTestDbFolder(1001) / "ZantoKoDatabaseV5.sqlite").substr(0, 15),
              "SQLite format 3");
    ZTDatabaseUpdater again(1001);
    EXPECT_FALSE(again.isFirstCreateDb());
    EXPECT_EQ(updaterTestQuery(again, "select CONFIG_VALUE from KOConfig"), (Json{{{"CONFIG_VALUE", "v"}}}));
    EXPECT_TRUE(updaterTestBackups(updaterTestDbFolder(1001)).empty());
}

TEST(ZTDatabaseUpdaterE2E, AMissingUserConfigForAnExistingDatabaseGivesExactlyOneError) {
    {
        ZTDatabaseUpdater first(1002);
        EXPECT_FALSE(first.checkNeedUpdate());
    }
    ASSERT_TRUE(fs::remove(updaterTestConfig(1002)));
    kotest::LogCapture log;
    ZTDatabaseUpdater updater(1002);
    EXPECT_FALSE(updater.isFirstCreateDb());
    EXPECT_FALSE(updater.checkNeedUpdate());
    EXPECT_EQ(updaterTestErrorLines(log), 1);
    EXPECT_EQ(log.errorsContaining("user_config.plist不存在了"), 1);
    EXPECT_EQ(updaterTestVersion(1002), Json("4.5"));
}

TEST(ZTDatabaseUpdaterE2E, AnUnreadableUserConfigIsKeptAsideBeforeItIsRewritten) {
    updaterTestWrite(updaterTestConfig(1013), "<plist><dict><key>database_ver</key>");
    kotest::LogCapture log;
    ZTDatabaseUpdater updater(1013);
    EXPECT_FALSE(updater.checkNeedUpdate());
    EXPECT_EQ(updaterTestVersion(1013), Json("4.5"));
    EXPECT_EQ(updaterTestRead(updaterTestConfig(1013).string() + ".bak"),
              "<plist><dict><key>database_ver</key>");
    EXPECT_EQ(log.errorsContaining(""), 0);
}

TEST(ZTDatabaseUpdaterE2E, TheDatabaseOfTheEarlierNameIsMovedAside) {
    const auto folder = updaterTestDbFolder(1003);
    updaterTestWrite(folder / "ZantoKoDatabase.sqlite", "earlier layout");
    updaterTestWrite(folder / "ZantoKoDatabase.sqlite-wal", "earlier wal");
    ZTDatabaseUpdater updater(1003);
    ASSERT_TRUE(updater.databasePool());
    EXPECT_FALSE(fs::exists(folder / "ZantoKoDatabase.sqlite"));
    EXPECT_FALSE(fs::exists(folder / "ZantoKoDatabase.sqlite-wal"));
    const auto backup = updaterTestOneBackupHolding(folder, "earlier layout");
    ASSERT_NE(backup, "");
    EXPECT_EQ(updaterTestRead(folder / (backup + "-wal")), "earlier wal");
    EXPECT_TRUE(fs::exists(folder / "ZantoKoDatabaseV5.sqlite"));
}

TEST(ZTDatabaseUpdaterE2E, TheMarkerRebuildsTheFileAndMovesItsLogFilesWithTheBackup) {
    const auto folder = updaterTestDbFolder(1004);
    {
        ZTDatabaseUpdater first(1004);
        updaterTestExec(first, "insert into KOConfig values (1, 2, 'k', 'old')");
    }
    ASSERT_TRUE(ko::PropertyList::writeFile(updaterTestConfig(1004), Json{{"database_ver", "3.5"}}));
    const auto database = folder / "ZantoKoDatabaseV5.sqlite";
    const auto oldBytes = updaterTestRead(database);
    // Left behind by a crash: they must not replay into the new file.
    updaterTestWrite(database.string() + "-wal", "stale wal");
    updaterTestWrite(database.string() + "-shm", "stale shm");
    updaterTestWrite(folder / ".dbError", "");

    ZTDatabaseUpdater updater(1004);
    ASSERT_TRUE(updater.databasePool());
    EXPECT_TRUE(updater.isFirstCreateDb());
    EXPECT_FALSE(fs::exists(folder / ".dbError"));
    const auto backup = updaterTestOneBackupHolding(folder, oldBytes);
    ASSERT_NE(backup, "");
    EXPECT_EQ(updaterTestRead(folder / (backup + "-wal")), "stale wal");
    EXPECT_EQ(updaterTestRead(folder / (backup + "-shm")), "stale shm");
    EXPECT_TRUE(updaterTestQuery(updater, "select * from KOConfig").empty());
    // The version recorded for the old file does not send steps over the new one.
    EXPECT_FALSE(updater.checkNeedUpdate());
    EXPECT_EQ(updaterTestVersion(1004), Json("4.5"));
}

TEST(ZTDatabaseUpdaterE2E, AnUnreadableTableFailsTheCheckAndTheFileIsRebuilt) {
    const auto folder = updaterTestDbFolder(1005);
    {
        ZTDatabaseUpdater first(1005);
        updaterTestExec(first, "create table AaaFirst (v integer)");
        updaterTestExec(first, "create table Unreadable (v integer)");
        updaterTestExec(first, "insert into KOConfig values (1, 2, 'k', 'old')");
    }
    UpdaterTestForcedErrors guard;
    KoSqlDatabase::forceErrorForTableForTesting("Unreadable", 11);
    kotest::LogCapture log;
    ZTDatabaseUpdater updater(1005);
    ASSERT_TRUE(updater.databasePool());
    int checks = 0;
    for (const auto& line : log.lines())
        if (line.message.find("after 检查数据库完整性:(0)") != std::string::npos) ++checks;
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(updaterTestBackups(folder).size(), 1u);
    EXPECT_FALSE(fs::exists(folder / ".dbError"));
    EXPECT_TRUE(updaterTestQuery(updater, "select * from KOConfig").empty());
    EXPECT_TRUE(updaterTestQuery(updater, "select name from sqlite_master where name='Unreadable'").empty());
}

TEST(ZTDatabaseUpdaterE2E, APageDamagedOnDiskFailsTheCheckAndTheDamagedFileIsKept) {
    const auto folder = updaterTestDbFolder(1011);
    std::int64_t rootPage = 0;
    std::int64_t pageSize = 0;
    {
        ZTDatabaseUpdater first(1011);
        updaterTestExec(first, "create table Damaged (v text)");
        for (int i = 0; i < 20; ++i)
            updaterTestExec(first, "insert into Damaged values (printf('%.500c', 'x'))");
        rootPage =
            updaterTestQuery(first, "select rootpage from sqlite_master where name='Damaged'")[0]["rootpage"];
        pageSize = updaterTestQuery(first, "PRAGMA page_size")[0]["page_size"];
    }
    const auto database = folder / "ZantoKoDatabaseV5.sqlite";
    ASSERT_FALSE(fs::exists(database.string() + "-wal")) << "the pool checkpointed when it went away";
    {
        std::fstream file(database, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp((rootPage - 1) * pageSize + pageSize / 2);
        const std::string noise(32, '\x55');
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    const auto damagedBytes = updaterTestRead(database);

    ZTDatabaseUpdater updater(1011);
    ASSERT_TRUE(updater.databasePool());
    EXPECT_NE(updaterTestOneBackupHolding(folder, damagedBytes), "");
    EXPECT_TRUE(updaterTestQuery(updater, "select name from sqlite_master where name='Damaged'").empty());
    EXPECT_FALSE(updaterTestQuery(updater, "select name from sqlite_master where name='KOConfig'").empty());
}

TEST(ZTDatabaseUpdaterE2E, TableNamesReadFromTheFileAreQuotedInTheCheck) {
    {
        ZTDatabaseUpdater first(1012);
        updaterTestExec(first, R"(create table "x"" limit 1; drop table KOConfig; --" (v integer))");
        updaterTestExec(first, "insert into KOConfig values (1, 2, 'k', 'kept')");
    }
    kotest::LogCapture log;
    ZTDatabaseUpdater updater(1012);
    EXPECT_EQ(log.errorsContaining(""), 0);
    EXPECT_TRUE(updaterTestBackups(updaterTestDbFolder(1012)).empty()) << "the check passed";
    EXPECT_EQ(updaterTestQuery(updater, "select CONFIG_VALUE from KOConfig"),
              (Json{{{"CONFIG_VALUE", "kept"}}}));
}

TEST(ZTDatabaseUpdaterE2E, AForeignFileIsMovedAsideNotDeleted) {
    const auto folder = updaterTestDbFolder(1006);
    const std::string foreign(4096, 'x');
    updaterTestWrite(folder / "ZantoKoDatabaseV5.sqlite", foreign);
    ZTDatabaseUpdater updater(1006);
    ASSERT_TRUE(updater.databasePool());
    EXPECT_NE(updaterTestOneBackupHolding(folder, foreign), "");
    EXPECT_TRUE(updaterTestQuery(updater, "select * from KOConfig").empty());
}

TEST(ZTDatabaseUpdaterE2E, RunningTheInitialScriptTwiceChangesNothing) {
    ZTDatabaseUpdater updater(1007);
    updaterTestExec(updater, "insert into KOConfig values (1, 2, 'k', 'kept')");
    const auto schema =
        updaterTestQuery(updater, "select type, name, tbl_name, sql from sqlite_master order by name");
    ko::Error error;
    EXPECT_TRUE(updater.createDatabaseTablesWithError(&error)) << error.describe();
    EXPECT_EQ(updaterTestQuery(updater, "select type, name, tbl_name, sql from sqlite_master order by name"),
              schema);
    EXPECT_EQ(updaterTestQuery(updater, "select CONFIG_VALUE from KOConfig"),
              (Json{{{"CONFIG_VALUE", "kept"}}}));
}

// A script with versions past 9, so that text order and numeric order differ.
constexpr const char* kUpdaterTestScript = R"(<plist version="1.0"><dict>
<key>latest_version</key><string>10.0</string>
<key>initial</key><dict><key>sql</key><string>
CREATE TABLE IF NOT EXISTS KOConfig (CHARACTER_ID integer, CHARACTER_TYPE integer, CONFIG_KEY text, CONFIG_VALUE text)
</string></dict>
<key>upgrade</key><dict><key>versions</key><array>
<dict><key>to_version</key><string>2.0</string></dict>
<dict><key>to_version</key><string>3.5</string></dict>
<dict><key>to_version</key><string>9.0</string></dict>
<dict><key>to_version</key><string>10.0</string></dict>
</array></dict>
</dict></plist>)";

TEST(ZTDatabaseUpdaterE2E, TheUpgradeWalkRecordsEachStepAndResumesAfterAFailure) {
    std::vector<std::string> calls;
    int attempts90 = 0;
    ZTDatabaseUpdater::StepTable steps;
    for (const char* version : {"2.0", "3.5"})
        steps[version] = [&calls, version](ZTDatabaseUpdater&, ko::Error*) {
            calls.push_back(version);
            return true;
        };
    steps["9.0"] = [&](ZTDatabaseUpdater&, ko::Error* error) {
        calls.push_back("9.0");
        if (++attempts90 == 1) {
            *error = ko::Error("KoSqlDatabase", 13, "database or disk is full");
            return false;
        }
        *error = ko::Error("KoSqlDatabase", 1, "duplicate column name: DATA");
        return false;
    };
    steps["10.0"] = [&](ZTDatabaseUpdater&, ko::Error* error) {
        calls.push_back("10.0");
        *error = ko::Error("KoSqlDatabase", 1, "no such table: KOCloudFile");
        return false;
    };
    { ZTDatabaseUpdater first(1008); }
    ASSERT_TRUE(
        ko::PropertyList::writeFile(updaterTestConfig(1008), Json{{"database_ver", "3.5"}, {"other", 1}}));

    ZTDatabaseUpdater::Options options;
    options.steps = steps;
    options.scriptText = kUpdaterTestScript;
    {
        ZTDatabaseUpdater updater(1008, options);
        EXPECT_TRUE(updater.checkNeedUpdate()) << "10.0 comes after 3.5";
        ko::Error error;
        EXPECT_FALSE(updater.upgradeDatabaseWithObserver(&error));
        EXPECT_EQ(error.code, 13);
        EXPECT_EQ(calls, (std::vector<std::string>{"9.0"}));
        EXPECT_EQ(updaterTestVersion(1008), Json("3.5")) << "nothing recorded past the failed step";
    }
    // The next login resumes at the failed step.
    ZTDatabaseUpdater updater(1008, options);
    EXPECT_TRUE(updater.checkNeedUpdate());
    ko::Error error;
    EXPECT_TRUE(updater.upgradeDatabaseWithObserver(&error)) << error.describe();
    EXPECT_EQ(calls, (std::vector<std::string>{"9.0", "9.0", "10.0"}));
    EXPECT_EQ(updaterTestVersion(1008), Json("10.0"));
    EXPECT_FALSE(updater.checkNeedUpdate());
    EXPECT_EQ(ko::PropertyList::readFile(updaterTestConfig(1008))->value("other", 0), 1);
}

TEST(ZTDatabaseUpdaterE2E, AListedVersionWithoutAStepStopsTheWalk) {
    { ZTDatabaseUpdater first(1009); }
    ASSERT_TRUE(ko::PropertyList::writeFile(updaterTestConfig(1009), Json{{"database_ver", "9.0"}}));
    ZTDatabaseUpdater::Options options;
    options.steps = ZTDatabaseUpdater::StepTable{};
    options.scriptText = kUpdaterTestScript;
    ZTDatabaseUpdater updater(1009, options);
    ko::Error error;
    EXPECT_FALSE(updater.upgradeDatabaseWithObserver(&error));
    EXPECT_EQ(error.code, ZTDatabaseUpdater::kMissingStep);
    EXPECT_EQ(updaterTestVersion(1009), Json("9.0"));
}

TEST(ZTDatabaseUpdaterE2E, AnOldLayoutDatabaseMakesTheWalkStartAtItsVersion) {
    ZTDatabaseUpdater::Options options;
    options.scriptText = kUpdaterTestScript;
    std::vector<std::string> calls;
    ZTDatabaseUpdater::StepTable steps;
    for (const char* version : {"2.0", "3.5", "9.0", "10.0"})
        steps[version] = [&calls, version](ZTDatabaseUpdater& updater, ko::Error*) {
            calls.push_back(version);
            return updater.oldDatabasePool() != nullptr;
        };
    options.steps = steps;
    ZTDatabaseUpdater updater(1010, options);
    const auto oldFolder = updater.oldLayoutFolder();
    {
        auto old = KoSqlDatabase::databaseWithPath(oldFolder / "zantoKo_1010.sqlite");
        fs::create_directories(oldFolder);
        ASSERT_TRUE(old->open());
        ASSERT_TRUE(old->executeUpdate("create table message (v integer)"));
        old->close();
    }
    ASSERT_TRUE(ko::PropertyList::writeFile(oldFolder / "userSettings", Json{{"DatabaseVersion", 3.5}}));
    fs::remove(updaterTestConfig(1010));
    EXPECT_TRUE(updater.checkNeedUpdate());
    EXPECT_TRUE(updater.upgradeDatabaseWithObserver());
    EXPECT_EQ(calls, (std::vector<std::string>{"9.0", "10.0"}));
    EXPECT_EQ(updaterTestVersion(1010), Json("10.0"));
}

}  // namespace
