// The schema upgrade steps on real files: the user's encrypted database
// brought back to an older shape with that version's statements, and an
// unencrypted old-layout file.
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTDatabaseUpdater.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Util/PropertyList.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using ko::KoSqlDatabase;
using ko::ZTDatabaseUpdater;
using Json = ZTDatabaseUpdater::Json;

struct StepsTestForcedErrors {
    ~StepsTestForcedErrors() { KoSqlDatabase::clearForcedErrorsForTesting(); }
};

// A login of `uid` with recording statistics, a fixed name for KOCharacter
// and every real step wrapped to record that it ran.
struct StepsTestLogin {
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
    std::vector<std::string> ran;
    std::unique_ptr<ZTDatabaseUpdater> updater;

    StepsTestLogin(std::int64_t uid, std::string characterTable = "KOCharacter") {
        ZTDatabaseUpdater::Options options;
        ZTDatabaseUpdater::StepTable steps;
        for (const auto& [version, step] : ZTDatabaseUpdater::upgradeSteps())
            steps[version] = [this, version = version, step = step](ZTDatabaseUpdater& u, ko::Error* error) {
                ran.push_back(version);
                return step(u, error);
            };
        options.steps = steps;
        options.tableName = [characterTable](const std::string& name) {
            return name == "KOCharacter" ? characterTable : name;
        };
        options.statistics = [s = statistics] { return std::static_pointer_cast<ko::IStatisticManager>(s); };
        updater = std::make_unique<ZTDatabaseUpdater>(uid, options);
    }

    void exec(const std::string& sql, const std::vector<ko::KoSqlValue>& arguments = {}) {
        updater->databasePool()->getDatabase(
            [&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error& e) {
                ASSERT_TRUE(db) << e.describe();
                EXPECT_TRUE(db->executeUpdate(sql, arguments)) << sql << ": " << db->lastErrorMessage();
            });
    }
    Json query(const std::string& sql) {
        Json rows = Json::array();
        updater->databasePool()->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db, const ko::Error&) {
            ASSERT_TRUE(db);
            auto set = db->executeQuery(sql);
            ASSERT_TRUE(set) << sql << ": " << db->lastErrorMessage();
            while (set->next()) rows.push_back(set->rowDictionary());
        });
        return rows;
    }
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> names;
        for (const auto& row : query("pragma table_info(" + table + ")")) names.push_back(row["name"]);
        return names;
    }
    bool hasIndex(const std::string& name) {
        return !query("select name from sqlite_master where type = 'index' and name = '" + name + "'")
                    .empty();
    }
    void setVersion(const std::string& version) {
        auto config = ko::PropertyList::readFile(updater->getUserConfigsPath()).value_or(Json::object());
        config["database_ver"] = version;
        ASSERT_TRUE(ko::PropertyList::writeFile(updater->getUserConfigsPath(), config));
    }
    Json version() { return (*ko::PropertyList::readFile(updater->getUserConfigsPath()))["database_ver"]; }
    bool runStep(const std::string& version, ko::Error* error) {
        return ZTDatabaseUpdater::upgradeSteps().at(version)(*updater, error);
    }
};

bool stepsTestHas(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes the file back to the shape of version 3.6: the tables that 3.7 to 4.0
// change, as 3.6 made them, with rows the steps must carry over.
void stepsTestShapeOf36(StepsTestLogin& login) {
    login.exec("drop table KOTableMap");
    login.exec("CREATE TABLE KOTableMap (TABLENAME text NOT NULL primary key, MAPNAME text)");
    login.exec("drop table KOConversation");
    login.exec(
        "CREATE TABLE KOConversation (CONVERSATION_ID integer NOT NULL primary key autoincrement, CHAR_ID "
        "integer, "
        "UNREAD_COUNT integer, CHAT_TYPE integer, ORDER_VALUE integer DEFAULT 0, MESSAGE_ID integer, "
        "READ_MESSAGE_ID integer, DEL_FLAG integer, MESSAGE_SMSGID2 integer, MESSAGE_TIME date, DATA text)");
    login.exec("insert into KOConversation (CHAR_ID, CHAT_TYPE, MESSAGE_TIME) values (7, 2, 1700000000.5)");
    login.exec("drop table KOCloudFileList");
    login.exec("CREATE TABLE KOCloudFileList (CPATH varchar(255), STATUS integer, DATA text)");
    login.exec("insert into KOCloudFileList (CPATH, STATUS, DATA) values ('/a', 1, 'first')");
    login.exec("insert into KOCloudFileList (CPATH, STATUS, DATA) values ('/b', NULL, 'only')");
    login.exec("insert into KOCloudFileList (CPATH, STATUS, DATA) values ('/a', 2, 'later')");
    for (int i = 0; i < 5; ++i)
        login.exec("insert into KOCharacter (CHAR_ID, CHAR_TYPE, DATA) values (?, 4, 'g')", {100 + i});
    for (int i = 0; i < 3; ++i)
        login.exec("insert into KOCharacter (CHAR_ID, CHAR_TYPE, DATA) values (?, 5, 't')", {200 + i});
    login.exec("insert into KOCharacter (CHAR_ID, CHAR_TYPE, DATA) values (300, 1, 'person')");
    login.exec("insert into KoChat (CHAR_ID, CHAR_TYPE) values (999, 4)");
}

void stepsTestExpectKoChats(StepsTestLogin& login) {
    const auto chats = login.query("select CHAR_ID, CHAR_TYPE from KoChat order by CHAR_ID");
    ASSERT_EQ(chats.size(), 8u);
    EXPECT_EQ(chats[0]["CHAR_ID"], 100);
    EXPECT_EQ(chats[7]["CHAR_ID"], 202);
    const auto reports = login.statistics->callsOf("sendBusinessLog");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].args[0], "kochat_data_upgrade");
    EXPECT_EQ(reports[0].args[1],
              (Json{{"success", true}, {"total_count", 8}, {"topic_count", 3}, {"group_count", 5}}));
}

TEST(ZTDatabaseUpdaterStepsE2E, From36TheStepsUpTo45RunInOrderAndUpgradeTheTables) {
    { StepsTestLogin first(2001); }
    StepsTestLogin login(2001);
    stepsTestShapeOf36(login);
    login.setVersion("3.6");
    ko::Error error;
    ASSERT_TRUE(login.updater->upgradeDatabaseWithObserver(&error)) << error.describe();
    EXPECT_EQ(login.ran,
              (std::vector<std::string>{"3.7", "3.8", "3.9", "4.0", "4.1", "4.2", "4.3", "4.4", "4.5"}));
    EXPECT_EQ(login.version(), "4.5");

    EXPECT_TRUE(stepsTestHas(login.columns("KOTableMap"), "DELETE_CONTACT_BASEMSGID"));
    const auto conversation = login.query("select * from KOConversation");
    ASSERT_EQ(conversation.size(), 1u);
    EXPECT_EQ(conversation[0]["ACTIVE_TIME"], 1700000000.5);
    EXPECT_EQ(conversation[0]["READ_MESSAGE_SBASEMSGID"], 0);
    EXPECT_EQ(conversation[0]["READ_MESSAGE_SMSGID2"], 0);

    // Two rows of "/a": the later one stays, and the unique index is there.
    const auto files =
        login.query("select CPATH, STATUS, DATA, UPDATEMONTH from KOCloudFileList order by CPATH");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0]["DATA"], "later");
    EXPECT_EQ(files[1]["STATUS"], 4);
    EXPECT_EQ(files[1]["UPDATEMONTH"], 0);
    for (const char* index :
         {"KOCloudFileList_UK", "KO_CloudFileList_UPDATETIME_INDEXKEY", "KO_CloudFileList_FILESIZE_INDEXKEY",
          "KO_CloudFileList_EXTENSION_INDEXKEY", "KO_CloudFileList_UPDATEMONTH_INDEXKEY"})
        EXPECT_TRUE(login.hasIndex(index)) << index;

    stepsTestExpectKoChats(login);
}

TEST(ZTDatabaseUpdaterStepsE2E, AFailedStepStopsTheWalkAndRunsAgainAtTheNextLogin) {
    { StepsTestLogin first(2002); }
    {
        StepsTestLogin login(2002);
        stepsTestShapeOf36(login);
        login.setVersion("3.6");
        StepsTestForcedErrors cleanup;
        KoSqlDatabase::forceErrorForTableForTesting("KOConversation", 13);
        ko::Error error;
        EXPECT_FALSE(login.updater->upgradeDatabaseWithObserver(&error));
        EXPECT_EQ(error.code, 13);
        EXPECT_EQ(login.ran, (std::vector<std::string>{"3.7"}));
        EXPECT_EQ(login.version(), "3.6");
    }
    StepsTestLogin login(2002);
    ko::Error error;
    ASSERT_TRUE(login.updater->upgradeDatabaseWithObserver(&error)) << error.describe();
    EXPECT_EQ(login.ran.front(), "3.7");
    EXPECT_EQ(login.version(), "4.5");
    EXPECT_TRUE(stepsTestHas(login.columns("KOConversation"), "ACTIVE_TIME"));
    EXPECT_TRUE(stepsTestHas(login.columns("KOTableMap"), "DELETE_CONTACT_BASEMSGID"));
}

TEST(ZTDatabaseUpdaterStepsE2E, MissingTablesAndExistingColumnsAreNothingToDo) {
    { StepsTestLogin first(2003); }
    StepsTestLogin login(2003);
    login.exec("drop table KOCloudFile");
    login.exec("insert into KOCharacter (CHAR_ID, CHAR_TYPE) values (1, 8)");
    login.exec(
        "insert into KOConfig (CHARACTER_ID, CHARACTER_TYPE, CONFIG_KEY, CONFIG_VALUE) values (1, 1, "
        "'PublicMid', 'x')");
    login.setVersion("3.4");
    ko::Error error;
    // 3.5 finds no KOCloudFile; 3.6 to 3.8 add columns the latest schema has already.
    ASSERT_TRUE(login.updater->upgradeDatabaseWithObserver(&error)) << error.describe();
    EXPECT_EQ(login.ran.front(), "3.5");
    EXPECT_EQ(login.ran.back(), "4.5");
    EXPECT_EQ(login.version(), "4.5");
    EXPECT_TRUE(login.query("select * from KOCharacter where CHAR_TYPE = 8").empty());
    EXPECT_TRUE(login.query("select * from KOConfig where CONFIG_KEY = 'PublicMid'").empty());
}

TEST(ZTDatabaseUpdaterStepsE2E, Step35AddsTheDataColumnToAnOldCloudFileTable) {
    { StepsTestLogin first(2004); }
    StepsTestLogin login(2004);
    login.exec("drop table KOCloudFile");
    login.exec("CREATE TABLE KOCloudFile (FID varchar(255) NOT NULL primary key)");
    ko::Error error;
    EXPECT_TRUE(login.runStep("3.5", &error)) << error.describe();
    EXPECT_TRUE(stepsTestHas(login.columns("KOCloudFile"), "DATA"));
    EXPECT_TRUE(login.runStep("3.6", &error)) << error.describe();
    EXPECT_TRUE(stepsTestHas(login.columns("KOCloudFile"), "CHAR_ID"));
}

TEST(ZTDatabaseUpdaterStepsE2E, Step43ReadsARepairedCharacterTableAndIndexesIt) {
    { StepsTestLogin first(2005); }
    StepsTestLogin login(2005, "KOCharacter_1700000000000");
    login.exec(
        "CREATE TABLE KOCharacter_1700000000000 (CHAR_ID integer NOT NULL,CHAR_TYPE integer NOT NULL,TEAM_ID "
        "integer NOT NULL DEFAULT 0,TIME_STAMP integer,CLIENT_TIME_STAMP integer,ORDER_VALUE integer NOT "
        "NULL "
        "DEFAULT 0,DATA text)");
    for (int i = 0; i < 5; ++i)
        login.exec("insert into KOCharacter_1700000000000 (CHAR_ID, CHAR_TYPE) values (?, 4)", {100 + i});
    for (int i = 0; i < 3; ++i)
        login.exec("insert into KOCharacter_1700000000000 (CHAR_ID, CHAR_TYPE) values (?, 5)", {200 + i});
    login.exec("insert into KOCharacter (CHAR_ID, CHAR_TYPE) values (50, 4)");  // the damaged table: not read
    ko::Error error;
    EXPECT_TRUE(login.runStep("4.3", &error)) << error.describe();
    stepsTestExpectKoChats(login);
    EXPECT_TRUE(login.hasIndex("KOCharacter_1700000000000_UK"));
    EXPECT_TRUE(login.hasIndex("KOCharacter_1700000000000_INDEX_CHAR_TYPE"));
}

TEST(ZTDatabaseUpdaterStepsE2E, Step43RefusesACharacterNameThatIsNoIdentifier) {
    { StepsTestLogin first(2006); }
    StepsTestLogin login(2006, "KOCharacter; drop table KoChat");
    ko::Error error;
    EXPECT_FALSE(login.runStep("4.3", &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(login.query("select name from sqlite_master where name = 'KoChat'").empty());
}

TEST(ZTDatabaseUpdaterStepsE2E, Steps20And22RunOnTheUnencryptedOldLayoutFile) {
    StepsTestLogin login(2007);
    const auto folder = login.updater->oldLayoutFolder();
    fs::create_directories(folder);
    {
        auto old = KoSqlDatabase::databaseWithPath(folder / "zantoKo_2007.sqlite");
        ASSERT_TRUE(old->open());
        ASSERT_TRUE(old->executeUpdate(
            "create table message (id integer, sent_status integer, msg_type integer, msg_ctime real)"));
        ASSERT_TRUE(old->executeUpdate(
            "create table groupmessage (id integer, sent_status integer, msg_ctime real)"));
        ASSERT_TRUE(
            old->executeUpdate("insert into message values (1, 3, 1, 1700000000.1234), (2, 5, 1, "
                               "1700000000.5), (3, 3, 3, 1.0)"));
        ASSERT_TRUE(old->executeUpdate("insert into groupmessage values (1, 0, 1700000001.25)"));
        old->close();
    }
    ko::Error error;
    EXPECT_TRUE(login.runStep("2.0", &error)) << error.describe();
    EXPECT_TRUE(login.runStep("2.2", &error)) << error.describe();
    // Running them again finds the columns there: nothing left to do.
    EXPECT_TRUE(login.runStep("2.0", &error)) << error.describe();

    Json message = Json::array();
    Json group = Json::array();
    login.updater->oldDatabasePool()->getDatabase([&](const std::shared_ptr<KoSqlDatabase>& db,
                                                      const ko::Error&) {
        ASSERT_TRUE(db);
        for (const auto& [table, out] : {std::pair{"message", &message}, std::pair{"groupmessage", &group}}) {
            auto set = db->executeQuery(std::string("select * from ") + table + " order by id");
            ASSERT_TRUE(set);
            while (set->next()) out->push_back(set->rowDictionary());
        }
    });
    ASSERT_EQ(message.size(), 3u);
    EXPECT_EQ(message[0]["sent_status"], 1);
    EXPECT_EQ(message[1]["sent_status"], 5);
    EXPECT_EQ(message[2]["sent_status"], 3);  // type 3 stays as it was
    EXPECT_EQ(message[0]["s_basemsgid"], static_cast<std::int64_t>(1700000000123LL << 20));
    EXPECT_DOUBLE_EQ(message[0]["msg_ctime"].get<double>(), 1700000000.123);
    for (const char* column : {"s_msgid", "c_basemsgid", "c_msgid"})
        EXPECT_TRUE(message[0].contains(column)) << column;
    EXPECT_EQ(group[0]["sent_status"], 1);
    EXPECT_EQ(group[0]["s_basemsgid"], static_cast<std::int64_t>(1700000001250LL << 20));
}

TEST(ZTDatabaseUpdaterStepsE2E, WithoutAnOldLayoutFileTheOldStepsHaveNothingToDo) {
    StepsTestLogin login(2008);
    ko::Error error;
    EXPECT_TRUE(login.runStep("2.0", &error));
    EXPECT_TRUE(login.runStep("2.2", &error));
    EXPECT_FALSE(error);
}

}  // namespace
