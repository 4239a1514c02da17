#include "Biz/DB/KoSqlDatabase.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

namespace {

using ko::KoSqlDatabase;
using ko::KoSqlValue;
using Json = KoSqlDatabase::Json;

constexpr const char* kKoSqlTestKey = "0123456789abcdef0123456789abcdef";

std::filesystem::path koSqlTestPath(const std::string& name) {
    const auto folder = kotest::dataRoot() / "KoSqlDatabaseTest";
    std::filesystem::create_directories(folder);
    return folder / name;
}

std::shared_ptr<KoSqlDatabase> koSqlOpen(const std::filesystem::path& path,
                                         std::optional<std::string> key = kKoSqlTestKey) {
    auto db = KoSqlDatabase::databaseWithPath(path);
    db->setKey(std::move(key));
    EXPECT_TRUE(db->open()) << db->lastErrorMessage();
    return db;
}

struct KoSqlForcedErrorsGuard {
    ~KoSqlForcedErrorsGuard() { KoSqlDatabase::clearForcedErrorsForTesting(); }
};

TEST(KoSqlDatabaseTest, LinksSqlCipherAndEncryptsTheFileWithTheKey) {
    const auto path = koSqlTestPath("keyed.sqlite");
    {
        auto db = koSqlOpen(path);
        const auto version = db->executeQuery("PRAGMA cipher_version");
        ASSERT_TRUE(version && version->next());
        EXPECT_FALSE(version->textAt(0).empty());
        version->close();
        ASSERT_TRUE(db->executeUpdate("CREATE TABLE T (v TEXT)"));
        ASSERT_TRUE(db->executeUpdate("INSERT INTO T VALUES (?)", {"plain words"}));
    }
    // Nothing of the content or the SQLite header is readable on disk.
    std::ifstream in(path, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(raw.find("plain words"), std::string::npos);
    EXPECT_NE(raw.rfind("SQLite format 3", 0), 0u);

    for (const std::optional<std::string>& wrong :
         {std::optional<std::string>("ffffffffffffffffffffffffffffffff"), std::optional<std::string>()}) {
        auto db = koSqlOpen(path, wrong);
        EXPECT_FALSE(db->goodConnection());
        EXPECT_EQ(db->lastErrorCode(), 26);
        EXPECT_EQ(db->lastError().domain, KoSqlDatabase::kErrorDomain);
    }
    auto db = koSqlOpen(path);
    EXPECT_TRUE(db->goodConnection());
    EXPECT_FALSE(db->hadError());
}

TEST(KoSqlDatabaseTest, EveryValueKindRoundTripsByIndexAndByName) {
    auto db = koSqlOpen(koSqlTestPath("values.sqlite"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE V (id INTEGER PRIMARY KEY, v)"));
    struct Case {
        const char* name;
        KoSqlValue value;
        Json expected;  // as jsonAt() reads it back
    };
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max() - 1;
    const Case cases[] = {
        {"null", KoSqlValue(), nullptr},
        {"true", KoSqlValue(true), 1},
        {"false", KoSqlValue(false), 0},
        {"int", KoSqlValue(-7), -7},
        {"int64 min", KoSqlValue(std::numeric_limits<long long>::min()),
         std::numeric_limits<std::int64_t>::min()},
        {"uint64 bit pattern", KoSqlValue(static_cast<unsigned long long>(big)),
         static_cast<std::int64_t>(big)},
        {"double", KoSqlValue(2.5), 2.5},
        {"text", KoSqlValue("汉字 'quoted' ;"), "汉字 'quoted' ;"},
        {"empty text", KoSqlValue(""), ""},
        {"blob", KoSqlValue(KoSqlValue::Blob{0, 1, 255}), Json::binary({0, 1, 255})},
        {"empty blob", KoSqlValue(KoSqlValue::Blob{}), Json::binary({})},
    };
    std::int64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        ASSERT_TRUE(db->executeUpdate("INSERT INTO V (id, v) VALUES (?, ?)",
                                      {KoSqlValue(static_cast<long long>(id)), c.value}));
        EXPECT_EQ(db->lastInsertRowId(), id);
        EXPECT_EQ(db->changes(), 1);
        const auto rows =
            db->executeQuery("SELECT v FROM V WHERE id = ?", {KoSqlValue(static_cast<long long>(id))});
        ASSERT_TRUE(rows && rows->next());
        EXPECT_EQ(rows->jsonAt(0), c.expected);
        EXPECT_EQ(rows->isNull(0), c.value.isNull());
        EXPECT_EQ(rows->isNull("V"), c.value.isNull()) << "names compare without case";
        EXPECT_EQ(rows->rowDictionary(), (Json{{"v", c.expected}}));
        EXPECT_FALSE(rows->next());
    }
    const auto rows = db->executeQuery("SELECT v FROM V WHERE id = 6");
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->uint64For("v"), big);
    EXPECT_EQ(rows->int64For("no such column"), 0);
    EXPECT_TRUE(rows->isNull("no such column"));
    EXPECT_EQ(rows->textFor("no such column"), "");
}

TEST(KoSqlDatabaseTest, NamedParametersComeFromAJsonObject) {
    auto db = koSqlOpen(koSqlTestPath("named.sqlite"));
    ASSERT_TRUE(
        db->executeUpdate("CREATE TABLE N (k INTEGER, name TEXT, extra TEXT, flag INTEGER, big INTEGER)"));
    const Json parameters = {{"k", 1},
                             {"name", "Ann"},
                             {"extra", {{"a", 1}, {"b", {1, 2}}}},
                             {"flag", true},
                             {"big", std::numeric_limits<std::uint64_t>::max()},
                             {"unused", "ok"}};
    ASSERT_TRUE(db->executeUpdateWithParameterDictionary(
        "INSERT INTO N (k, name, extra, flag, big) VALUES (:k, :name, :extra, :flag, :big)", parameters))
        << db->lastErrorMessage();
    // A member that is missing stays NULL.
    ASSERT_TRUE(db->executeUpdateWithParameterDictionary("INSERT INTO N (k, name) VALUES (:k, :name)",
                                                         Json{{"k", 2}}));

    const auto rows = db->executeQueryWithParameterDictionary("SELECT * FROM N WHERE k >= :from ORDER BY k",
                                                              Json{{"from", 1}});
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->textFor("name"), "Ann");
    EXPECT_EQ(rows->textFor("extra"), R"({"a":1,"b":[1,2]})");
    EXPECT_TRUE(rows->boolFor("flag"));
    EXPECT_EQ(rows->int64For("big"), -1);
    ASSERT_TRUE(rows->next());
    EXPECT_TRUE(rows->isNull("name"));
    EXPECT_FALSE(rows->next());
    EXPECT_TRUE(rows->isClosed());
}

TEST(KoSqlDatabaseTest, BadBindingsAreOrdinarySqlErrorsAndChangeNothing) {
    auto db = koSqlOpen(koSqlTestPath("bind.sqlite"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE B (a, b)"));
    struct Case {
        const char* name;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"too few", [&] { return db->executeUpdate("INSERT INTO B VALUES (?, ?)", {1}); }},
        {"too many",
         [&] {
             return db->executeUpdate("INSERT INTO B VALUES (?, ?)", {1, 2, 3});
         }},
        {"array for names",
         [&] {
             return db->executeUpdateWithParameterDictionary("INSERT INTO B VALUES (:a, :b)",
                                                             Json::array({1, 2}));
         }},
        {"names for ?",
         [&] {
             return db->executeUpdateWithParameterDictionary("INSERT INTO B VALUES (?, ?)", Json{{"a", 1}});
         }},
        {"query too few", [&] { return db->executeQuery("SELECT * FROM B WHERE a = ?") != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(db->lastErrorCode(), 1);
        EXPECT_FALSE(db->lastErrorMessage().empty());
    }
    const auto rows = db->executeQuery("SELECT count(*) FROM B");
    ASSERT_TRUE(rows && rows->next());
    EXPECT_EQ(rows->int64At(0), 0);
}

TEST(KoSqlDatabaseTest, LastErrorIsThePrimaryCodeOfTheLastCall) {
    auto db = koSqlOpen(koSqlTestPath("errors.sqlite"));
    EXPECT_FALSE(db->executeUpdate("INSERT INTO Missing VALUES (1)"));
    EXPECT_EQ(db->lastErrorCode(), 1);
    EXPECT_EQ(db->lastErrorMessage().rfind("no such table:", 0), 0u) << db->lastErrorMessage();
    EXPECT_FALSE(db->executeQuery("SELECT * FROM Missing"));
    EXPECT_EQ(db->lastErrorCode(), 1);

    ASSERT_TRUE(db->executeUpdate("CREATE TABLE U (k INTEGER PRIMARY KEY, v TEXT UNIQUE)"));
    EXPECT_FALSE(db->hadError());
    ASSERT_TRUE(db->executeUpdate("INSERT INTO U (v) VALUES ('x')"));
    EXPECT_FALSE(db->executeUpdate("INSERT INTO U (v) VALUES ('x')"));
    EXPECT_EQ(db->lastErrorCode(), 19);
    EXPECT_EQ(db->lastExtendedErrorCode(), 2067) << "SQLITE_CONSTRAINT_UNIQUE";
    EXPECT_EQ(db->lastError().code, 19);

    // A success clears it.
    EXPECT_TRUE(db->executeUpdate("INSERT INTO U (v) VALUES ('y')"));
    EXPECT_EQ(db->lastErrorCode(), 0);
    EXPECT_FALSE(db->lastError().isError());
}

TEST(KoSqlDatabaseTest, TransactionsCommitAndRollBack) {
    auto db = koSqlOpen(koSqlTestPath("tx.sqlite"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE X (v INTEGER)"));
    const auto count = [&] {
        const auto rows = db->executeQuery("SELECT count(*) FROM X");
        return rows && rows->next() ? rows->int64At(0) : -1;
    };
    for (const auto& begin :
         {&KoSqlDatabase::beginDeferredTransaction, &KoSqlDatabase::beginImmediateTransaction,
          &KoSqlDatabase::beginExclusiveTransaction}) {
        ASSERT_TRUE(((*db).*begin)());
        EXPECT_TRUE(db->isInTransaction());
        ASSERT_TRUE(db->executeUpdate("INSERT INTO X VALUES (1)"));
        ASSERT_TRUE(db->rollback());
        EXPECT_FALSE(db->isInTransaction());
        EXPECT_EQ(count(), 0);
    }
    ASSERT_TRUE(db->beginDeferredTransaction());
    ASSERT_TRUE(db->executeUpdate("INSERT INTO X VALUES (1)"));
    ASSERT_TRUE(db->commit());
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(db->commit()) << "no transaction is open";
    EXPECT_EQ(db->lastErrorCode(), 1);
}

TEST(KoSqlDatabaseTest, TableExistsBindsTheName) {
    auto db = koSqlOpen(koSqlTestPath("exists.sqlite"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE \"Odd'Name\" (v)"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE KoChat (v)"));
    EXPECT_TRUE(db->tableExists("Odd'Name"));
    EXPECT_TRUE(db->tableExists("kochat"));
    EXPECT_FALSE(db->tableExists("KoChat' OR '1'='1"));
    EXPECT_FALSE(db->tableExists("Missing"));
}

TEST(KoSqlDatabaseTest, ForcedErrorsHitEveryStatementOnTheTableInEveryConnection) {
    KoSqlForcedErrorsGuard guard;
    const auto path = koSqlTestPath("forced.sqlite");
    auto db = koSqlOpen(path);
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE Hurt (v)"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE Fine (v)"));
    KoSqlDatabase::forceErrorForTableForTesting("hurt", 11);
    auto other = koSqlOpen(path);
    for (const auto& connection : {db, other}) {
        for (const char* sql : {"select 1 from Hurt limit 1", "SELECT v FROM Hurt",
                                "INSERT INTO Hurt VALUES (1)", "UPDATE Hurt SET v = 2", "DELETE FROM Hurt"}) {
            SCOPED_TRACE(sql);
            EXPECT_FALSE(connection->executeUpdate(sql));
            EXPECT_EQ(connection->lastErrorCode(), 11);
            EXPECT_EQ(connection->lastErrorMessage(), "database disk image is malformed");
        }
        EXPECT_TRUE(connection->executeUpdate("INSERT INTO Fine VALUES ('Hurt')"));
        const auto rows = connection->executeQuery("SELECT 1 FROM Fine LIMIT 1");
        EXPECT_TRUE(rows && rows->next());
    }
    KoSqlDatabase::forceErrorForTableForTesting("Hurt", 0);
    EXPECT_TRUE(db->executeUpdate("DELETE FROM Hurt"));
}

TEST(KoSqlDatabaseTest, ClosingOpenResultSetsEndsThem) {
    auto db = koSqlOpen(koSqlTestPath("sets.sqlite"));
    ASSERT_TRUE(db->executeUpdate("CREATE TABLE S (v)"));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO S VALUES (1), (2)"));
    const auto rows = db->executeQuery("SELECT v FROM S");
    ASSERT_TRUE(rows && rows->next());
    db->closeOpenResultSets();
    EXPECT_TRUE(rows->isClosed());
    EXPECT_FALSE(rows->next());
    // The connection closes cleanly with a set still referenced.
    const auto open = db->executeQuery("SELECT v FROM S");
    ASSERT_TRUE(open && open->next());
    EXPECT_TRUE(db->close());
    EXPECT_TRUE(open->isClosed());
    EXPECT_FALSE(db->executeUpdate("SELECT 1"));
    EXPECT_EQ(db->lastErrorCode(), 21) << "SQLITE_MISUSE on a closed connection";
}

TEST(KoSqlDatabaseTest, ABusyDatabaseIsRetriedUntilTheWriterFinishes) {
    const auto path = koSqlTestPath("busy.sqlite");
    auto writer = koSqlOpen(path);
    ASSERT_TRUE(writer->executeUpdate("CREATE TABLE W (v)"));
    ASSERT_TRUE(writer->beginExclusiveTransaction());
    ASSERT_TRUE(writer->executeUpdate("INSERT INTO W VALUES (1)"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        writer->commit();
    });
    auto second = koSqlOpen(path);
    const auto started = std::chrono::steady_clock::now();
    const bool ok = second->executeUpdate("INSERT INTO W VALUES (2)");
    release.join();
    EXPECT_TRUE(ok) << second->lastErrorMessage();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
