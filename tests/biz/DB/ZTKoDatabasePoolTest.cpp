#include "Biz/DB/ZTKoDatabasePool.h"

#include "Biz/DB/KoSqlDatabase.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

// The block of a slow borrow parks here, so its stack can be recognised.
__attribute__((noinline)) void ztKoPoolTestParkedInBlock(kotest::Gate& gate) {
    gate.wait();
    asm volatile("");
}

namespace {

using ko::KoSqlDatabase;
using ko::ZTKoDatabasePool;
using ko::ZTKoDBPConfig;
using DbPtr = std::shared_ptr<KoSqlDatabase>;

constexpr const char* kPoolTestKey = "00112233445566778899aabbccddeeff";
constexpr const char* kPoolTestOtherKey = "ffeeddccbbaa99887766554433221100";

class ZTKoDatabasePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZTKoDatabasePool::setStatisticManagerProvider([stats = statistics] { return stats; });
    }
    void TearDown() override {
        for (const auto& pool : ZTKoDatabasePool::dataBasePools()) pool->destroy();
        ZTKoDatabasePool::setStatisticManagerProvider({});
        ZTKoDatabasePool::setWatchClock(nullptr);
        KoSqlDatabase::clearForcedErrorsForTesting();
    }

    std::filesystem::path pathFor(const std::string& name) {
        const auto folder = kotest::dataRoot() / "ZTKoDatabasePoolTest" / name;
        std::filesystem::create_directories(folder);
        return folder / "ZantoKoDatabaseV5.sqlite";
    }
    std::shared_ptr<ZTKoDatabasePool> keyedPool(const std::string& name,
                                                std::optional<ZTKoDBPConfig> config = {},
                                                const char* key = kPoolTestKey) {
        auto pool = ZTKoDatabasePool::poolWithDBPath(pathFor(name), config);
        pool->setCipherKeyValue(std::string(key));
        return pool;
    }
    static void run(ZTKoDatabasePool& pool, const std::function<void(KoSqlDatabase&)>& body) {
        pool.getDatabase([&](const DbPtr& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            body(*db);
        });
    }
    static std::int64_t rowCount(ZTKoDatabasePool& pool, const std::string& table) {
        std::int64_t count = -1;
        run(pool, [&](KoSqlDatabase& db) {
            const auto rows = db.executeQuery("SELECT count(*) FROM " + table);
            if (rows && rows->next()) count = rows->int64At(0);
        });
        return count;
    }
    // Waits (generously) until `count` log lines contain `text`.
    static bool waitForLines(const kotest::LogCapture& log, const std::string& text, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (linesWith(log, text).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    static std::vector<kotest::LogCapture::Line> linesWith(const kotest::LogCapture& log,
                                                           const std::string& text) {
        std::vector<kotest::LogCapture::Line> found;
        for (const auto& line : log.lines())
            if (line.message.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
};

TEST_F(ZTKoDatabasePoolTest, OnePoolPerPathWithItsConfiguration) {
    EXPECT_FALSE(ZTKoDatabasePool::poolWithDBPath(""));
    const auto path = pathFor("config");
    const auto pool = ZTKoDatabasePool::poolWithDBPath(path, ZTKoDBPConfig{4, 2, 0});
    EXPECT_EQ(ZTKoDatabasePool::poolWithDBPath(path), pool);
    // Applying no configuration restores the defaults; zero values take theirs.
    EXPECT_EQ(pool->config().max, 10);
    EXPECT_EQ(pool->config().maxWait, 10);
    pool->setConfig(ZTKoDBPConfig{4, 2, 0});
    EXPECT_EQ(pool->config().max, 4);
    EXPECT_EQ(pool->config().min, 2);
    EXPECT_EQ(pool->config().maxWait, 10);
    pool->setConfig(ZTKoDBPConfig{0, 0, 3});
    EXPECT_EQ(pool->config().max, 10);
    EXPECT_EQ(pool->config().min, 1);
    EXPECT_EQ(pool->config().maxWait, 3);
    EXPECT_TRUE(pool->isReady());
    EXPECT_FALSE(pool->onceWal());
    EXPECT_EQ(pool->count(), 0);
}

TEST_F(ZTKoDatabasePoolTest, NewConnectionsAreKeyedInWalModeWithFullSync) {
    kotest::LogCapture log;
    const auto pool = keyedPool("wal");
    run(*pool, [](KoSqlDatabase& db) {
        const auto mode = db.executeQuery("PRAGMA journal_mode");
        ASSERT_TRUE(mode && mode->next());
        EXPECT_EQ(mode->textAt(0), "wal");
        mode->close();
        const auto sync = db.executeQuery("PRAGMA synchronous");
        ASSERT_TRUE(sync && sync->next());
        EXPECT_EQ(sync->int64At(0), 2) << "FULL";
        sync->close();
        const auto cipher = db.executeQuery("PRAGMA cipher_version");
        ASSERT_TRUE(cipher && cipher->next());
        EXPECT_FALSE(cipher->textAt(0).empty());
    });
    EXPECT_TRUE(pool->onceWal());
    EXPECT_EQ(pool->count(), 1);
    EXPECT_EQ(pool->busyCount(), 0);
    EXPECT_EQ(linesWith(log, "创建新的数据库连接").size(), 1u);
    // The free connection is lent again rather than a new one opened.
    run(*pool, [](KoSqlDatabase&) {});
    EXPECT_EQ(pool->count(), 1);
    EXPECT_EQ(linesWith(log, "创建新的数据库连接").size(), 1u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kPoolTestKey), std::string::npos);
}

TEST_F(ZTKoDatabasePoolTest, TheEleventhBorrowerWaitsForAReturnOrGetsError1) {
    kotest::LogCapture log;
    const auto pool = keyedPool("eleven", ZTKoDBPConfig{10, 1, 1});
    kotest::CountDown holding(10);
    std::vector<std::unique_ptr<kotest::Gate>> gates;
    std::vector<std::thread> holders;
    for (int i = 0; i < 10; ++i) {
        gates.push_back(std::make_unique<kotest::Gate>());
        holders.emplace_back([&, gate = gates.back().get()] {
            pool->getDatabase([&](const DbPtr& db, const ko::Error&) {
                EXPECT_TRUE(db);
                holding.arrive();
                gate->wait();
            });
        });
    }
    ASSERT_TRUE(holding.waitFor());
    EXPECT_EQ(pool->count(), 10);

    // Nobody returns within maxWait: error 1, block called with none.
    ko::Error outError;
    int calls = 0;
    pool->getDatabase(
        [&](const DbPtr& db, const ko::Error& error) {
            ++calls;
            EXPECT_FALSE(db);
            EXPECT_EQ(error.domain, "com.zanto");
            EXPECT_EQ(error.code, 1);
        },
        &outError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(outError, ko::Error("com.zanto", 1));
    EXPECT_FALSE(linesWith(log, "数据库连接:total:10,busy:10,free:0").empty());

    // One comes back while the eleventh waits: it is served.
    pool->setConfig(ZTKoDBPConfig{10, 1, 30});
    const auto waitsBefore = linesWith(log, "正在等待空闲的数据库连接...").size();
    auto eleventh = std::async(std::launch::async, [&] {
        ko::Error error;
        bool served = false;
        pool->getDatabase([&](const DbPtr& db, const ko::Error&) { served = db != nullptr; }, &error);
        return served && !error;
    });
    ASSERT_TRUE(waitForLines(log, "正在等待空闲的数据库连接...", waitsBefore + 1));
    gates[3]->open();
    EXPECT_TRUE(eleventh.get());
    EXPECT_EQ(pool->count(), 10);
    for (auto& gate : gates) gate->open();
    for (auto& holder : holders) holder.join();
    EXPECT_EQ(pool->busyCount(), 0);
}

TEST_F(ZTKoDatabasePoolTest, AWrongKeyWritesTheMarkerAndGivesError2) {
    const auto path = pathFor("wrongkey");
    {
        const auto pool = keyedPool("wrongkey");
        run(*pool, [](KoSqlDatabase& db) { ASSERT_TRUE(db.executeUpdate("CREATE TABLE T (v)")); });
        pool->destroy();
    }
    statistics->appRunTime = 77;
    kotest::LogCapture log;
    const auto pool = keyedPool("wrongkey", {}, kPoolTestOtherKey);
    pool->setMainDataBase(true);
    ko::Error outError;
    pool->getDatabase(
        [&](const DbPtr& db, const ko::Error& error) {
            EXPECT_FALSE(db);
            EXPECT_EQ(error, ko::Error("com.zanto", 2));
        },
        &outError);
    EXPECT_EQ(outError.code, 2);
    EXPECT_TRUE(std::filesystem::exists(path.parent_path() / ".dbError"));
    EXPECT_EQ(pool->count(), 0);
    EXPECT_EQ(linesWith(log, "数据库损坏，创建.dbError").size(), 1u);
    EXPECT_FALSE(linesWith(log, "数据库异常堆栈:\r\n").empty());

    const auto reports = statistics->events("db_error");
    ASSERT_EQ(reports.size(), 1u);
    const auto& params = reports[0].params;
    EXPECT_EQ(params["error_type"], 1);
    EXPECT_EQ(params["error_msg"], "checkDbError code=26 数据库损坏-->" + path.string() + " ,创建.dbError ");
    EXPECT_EQ(params["db_size"], static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(params["disk_info"].get<std::string>().rfind("磁盘空间(空闲/总共):", 0), 0u);
    EXPECT_EQ(params["app_runtime"], 77);

    // The marker exists now: a second failure neither rewrites it nor reports again.
    pool->getDatabase([](const DbPtr& db, const ko::Error& error) {
        EXPECT_FALSE(db);
        EXPECT_EQ(error.code, 2);
    });
    EXPECT_EQ(linesWith(log, ".dbError文件存在,不用创建--->").size(), 1u);
    EXPECT_EQ(statistics->events("db_error").size(), 1u);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.message.find(kPoolTestKey), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find(kPoolTestOtherKey), std::string::npos) << line.message;
    }
}

TEST_F(ZTKoDatabasePoolTest, TheLastErrorDecidesWhetherTheConnectionIsKept) {
    struct Case {
        const char* name;
        int forcedCode;  // on table Hurt; 0 runs a statement on a missing table
        bool corruptRename;
        bool kept;
        bool marker;
    };
    const Case cases[] = {
        {"ordinary SQL error (1)", 0, false, true, false},
        {"corruption (11)", 11, false, false, true},
        {"corruption repaired by the caller", 11, true, false, false},
        {"constraint (19)", 19, false, false, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pool = keyedPool("verdict" + std::to_string(index++));
        pool->setMainDataBase(true);
        run(*pool, [](KoSqlDatabase& db) { ASSERT_TRUE(db.executeUpdate("CREATE TABLE Hurt (v)")); });
        const auto marker = pool->DBPath().parent_path() / ".dbError";
        if (c.forcedCode != 0) KoSqlDatabase::forceErrorForTableForTesting("Hurt", c.forcedCode);
        // A temporary table marks the lent connection: only that connection sees it.
        pool->getDatabase(
            [&](const DbPtr& db, const ko::Error&) {
                ASSERT_TRUE(db);
                ASSERT_TRUE(db->executeUpdate("CREATE TEMP TABLE LentMark (v)"));
                EXPECT_FALSE(db->executeUpdate(c.forcedCode != 0 ? "INSERT INTO Hurt VALUES (1)"
                                                                 : "INSERT INTO Missing VALUES (1)"));
            },
            nullptr, c.corruptRename);
        KoSqlDatabase::clearForcedErrorsForTesting();
        EXPECT_EQ(pool->count(), c.kept ? 1 : 0);
        EXPECT_EQ(pool->busyCount(), 0);
        EXPECT_EQ(std::filesystem::exists(marker), c.marker);
        // Corruption is reported for the main database even when the caller repairs it.
        EXPECT_EQ(statistics->events("db_error").size(), static_cast<std::size_t>(c.forcedCode == 11));
        pool->getDatabase([&](const DbPtr& db, const ko::Error&) {
            ASSERT_TRUE(db);
            const auto rows =
                db->executeQuery("SELECT count(*) FROM sqlite_temp_master WHERE name = 'LentMark'");
            ASSERT_TRUE(rows && rows->next());
            EXPECT_EQ(rows->int64At(0) == 1, c.kept);
        });
        std::filesystem::remove(marker);
        statistics = std::make_shared<kotest::FakeStatisticManager>();
        ZTKoDatabasePool::setStatisticManagerProvider([stats = statistics] { return stats; });
    }
}

TEST_F(ZTKoDatabasePoolTest, AnExceptionRollsTheTransactionBackAndReturnsTheConnection) {
    kotest::LogCapture log;
    const auto pool = keyedPool("transaction");
    run(*pool, [](KoSqlDatabase& db) { ASSERT_TRUE(db.executeUpdate("CREATE TABLE T (v)")); });

    pool->getDeferredTransactionDatabase([](const DbPtr& db, const ko::Error&) {
        ASSERT_TRUE(db);
        EXPECT_TRUE(db->isInTransaction());
        ASSERT_TRUE(db->executeUpdate("INSERT INTO T VALUES (1)"));
        throw std::runtime_error("block failed");
    });
    EXPECT_EQ(rowCount(*pool, "T"), 0);
    EXPECT_EQ(pool->busyCount(), 0);
    EXPECT_EQ(pool->count(), 1);
    EXPECT_EQ(linesWith(log, "数据库事物失败,进行回滚操作,耗时调用堆栈:\r\n").size(), 1u);
    EXPECT_FALSE(linesWith(log, "block failed").empty());

    // Without an exception the work is committed, also when the block reports failure.
    pool->getDeferredTransactionDatabase([](const DbPtr& db, const ko::Error&) {
        ASSERT_TRUE(db->executeUpdate("INSERT INTO T VALUES (1)"));
        EXPECT_FALSE(db->executeUpdate("INSERT INTO Missing VALUES (1)"));
    });
    EXPECT_EQ(rowCount(*pool, "T"), 1);
    run(*pool, [](KoSqlDatabase& db) { EXPECT_FALSE(db.isInTransaction()); });

    // A plain borrow whose block throws also gives its connection back.
    pool->getDatabase([](const DbPtr&, const ko::Error&) { throw std::logic_error("plain block failed"); });
    EXPECT_EQ(pool->busyCount(), 0);
    EXPECT_FALSE(linesWith(log, "plain block failed").empty());
}

TEST_F(ZTKoDatabasePoolTest, DrainWaitsForBorrowedConnectionsAndKeepsThePoolReady) {
    kotest::LogCapture log;
    const auto pool = keyedPool("drain");
    kotest::CountDown holding(2);
    kotest::Gate first, second;
    std::thread a([&] {
        pool->getDatabase([&](const DbPtr&, const ko::Error&) {
            holding.arrive();
            first.wait();
        });
    });
    std::thread b([&] {
        pool->getDatabase([&](const DbPtr&, const ko::Error&) {
            holding.arrive();
            second.wait();
        });
    });
    ASSERT_TRUE(holding.waitFor());
    ASSERT_EQ(pool->count(), 2);

    auto draining = std::async(std::launch::async, [&] { pool->drain(); });
    ASSERT_TRUE(waitForLines(log, "清理数据库正忙,释放中count=2--->", 1));
    first.open();
    a.join();
    ASSERT_TRUE(waitForLines(log, "清理数据库正忙,释放中count=1--->", 1));
    EXPECT_EQ(draining.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    second.open();
    b.join();
    draining.get();
    EXPECT_EQ(pool->count(), 0);
    EXPECT_TRUE(pool->isReady());
    EXPECT_EQ(linesWith(log, "清理数据库结束--->").size(), 1u);

    // The next borrow opens a fresh connection; the file stays in WAL mode
    // without the switch being run again.
    EXPECT_TRUE(pool->onceWal());
    run(*pool, [](KoSqlDatabase& db) {
        const auto mode = db.executeQuery("PRAGMA journal_mode");
        ASSERT_TRUE(mode && mode->next());
        EXPECT_EQ(mode->textAt(0), "wal");
    });
    EXPECT_EQ(pool->count(), 1);
    EXPECT_EQ(linesWith(log, "创建新的数据库连接").size(), 3u);
}

TEST_F(ZTKoDatabasePoolTest, ADestroyedPoolLendsNothingAndTheNextRequestMakesANewOne) {
    const auto pool = keyedPool("destroy");
    run(*pool, [](KoSqlDatabase& db) { ASSERT_TRUE(db.executeUpdate("CREATE TABLE T (v)")); });
    pool->destroy();
    EXPECT_FALSE(pool->isReady());
    EXPECT_EQ(pool->count(), 0);
    ko::Error outError("stale", 9);
    int calls = 0;
    pool->getDatabase(
        [&](const DbPtr& db, const ko::Error& error) {
            ++calls;
            EXPECT_FALSE(db);
            EXPECT_FALSE(error);
        },
        &outError);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(outError);
    const auto pools = ZTKoDatabasePool::dataBasePools();
    EXPECT_EQ(std::find(pools.begin(), pools.end(), pool), pools.end());

    const auto again = keyedPool("destroy");
    EXPECT_NE(again, pool);
    EXPECT_TRUE(again->isReady());
    EXPECT_EQ(rowCount(*again, "T"), 0);
}

TEST_F(ZTKoDatabasePoolTest, ASlowOperationIsReportedEachSecondAndCountedFromThree) {
    kotest::LogCapture log;
    const auto clock = std::make_shared<ko::ManualClock>();
    ZTKoDatabasePool::setWatchClock(clock);
    const auto pool = keyedPool("slow");
    run(*pool, [](KoSqlDatabase&) {});  // open the connection outside the watched borrow

    kotest::CountDown borrowed(1);
    kotest::Gate release;
    std::thread slow([&] {
        pool->getDatabase([&](const DbPtr&, const ko::Error&) {
            borrowed.arrive();
            ztKoPoolTestParkedInBlock(release);
        });
    });
    ASSERT_TRUE(borrowed.waitFor());
    clock->advance(std::chrono::milliseconds(3500));
    ASSERT_TRUE(waitForLines(log, "数据库操作耗时异常:", 3));
    ASSERT_TRUE(statistics->waitForEvents("db_cost", 1));
    release.open();
    slow.join();
    clock->advance(std::chrono::seconds(5));

    const auto warnings = linesWith(log, "数据库操作耗时异常:");
    ASSERT_EQ(warnings.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(warnings[i].level, ko::PlatformLog::kWarning);
        EXPECT_NE(
            warnings[i].message.find("数据库操作耗时异常:" + std::to_string(i + 1) + "s 耗时调用堆栈:\r\n"),
            std::string::npos);
    }
    EXPECT_NE(warnings[0].message.find("ztKoPoolTestParkedInBlock"), std::string::npos)
        << warnings[0].message;
    const auto costs = statistics->events("db_cost");
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_EQ(costs[0].params["duration"], 3);
    const auto backtrace = costs[0].params["backtrace"].get<std::string>();
    EXPECT_FALSE(backtrace.empty());
    EXPECT_LE(backtrace.size(), 1500u);
    EXPECT_EQ(clock->pendingTimerCount(), 0u) << "no timer stays behind once nothing is borrowed";
}

TEST_F(ZTKoDatabasePoolTest, AQuickOperationIsNotReported) {
    kotest::LogCapture log;
    const auto clock = std::make_shared<ko::ManualClock>();
    ZTKoDatabasePool::setWatchClock(clock);
    const auto pool = keyedPool("quick");
    clock->advance(std::chrono::milliseconds(900));
    run(*pool, [&](KoSqlDatabase&) { clock->advance(std::chrono::milliseconds(999)); });
    clock->advance(std::chrono::seconds(5));
    EXPECT_TRUE(linesWith(log, "数据库操作耗时异常:").empty());
    EXPECT_EQ(clock->pendingTimerCount(), 0u);
}

TEST_F(ZTKoDatabasePoolTest, TheFirstPoolOfTheProcessSetsSqliteUp) {
    // Runs in a fresh process: SQLite can be configured only before its first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [this] {
        kotest::LogCapture log;
        const auto pool = keyedPool("setup");
        run(*pool, [](KoSqlDatabase& db) {
            db.executeUpdate("CREATE TABLE U (v UNIQUE)");
            db.executeUpdate("INSERT INTO U VALUES (1)");
            db.executeUpdate("INSERT INTO U VALUES (1)");
        });
        int missing = 0;
        for (const char* text :
             {"sqlite3版本号:3.15.2", "sqlite3_config MULTITHREAD:0", "sqlite3_config Log:0",
              "sqlite3_config SQLITE_CONFIG_MEMSTATUS:0", "sqlite3错误 errno=2067,errmsg="})
            if (linesWith(log, text).empty()) {
                std::fprintf(stderr, "missing: %s\n", text);
                ++missing;
            }
        std::fflush(stderr);
        std::_Exit(missing);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

#ifndef NDEBUG
TEST_F(ZTKoDatabasePoolTest, BorrowingAgainInsideABlockIsCaughtInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto pool = keyedPool("reentrant");
    EXPECT_DEATH(
        run(*pool, [&](KoSqlDatabase&) { pool->getDatabase([](const DbPtr&, const ko::Error&) {}); }),
        "borrowed again");
    EXPECT_DEATH(run(*pool, [&](KoSqlDatabase&) { pool->drain(); }), "drained the pool");
}
#endif

}  // namespace
