// Costs of the per-chat message tables over a chat of 100,000 rows, on a real
// encrypted file in write-ahead-log mode with full synchronisation (one
// fsync per committed add). Targets: at least 1,000 adds/s with p99 under
// 10 ms (one chat and 200 chats, 0% and 50% duplicates); a page of 20 with
// p99 under 5 ms (10 ms with split messages); a LIKE search that scans the
// chat under 150 ms; a month of the calendar under 20 ms (reported for a
// message every minute and every five minutes). Every add bench
// also reports its ratio to a bare single-row insert on the same pool,
// measured in the same run ("x_bare": how many bare inserts one add costs).
// Log lines of the category are muted: the numbers are the database's.
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/DB/KoBMDbPorchMessageDAO.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Log/LogHelper.h"
#include "platform/PlatformLog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMessageBenchUser = 42;
constexpr std::int64_t kMessageBenchRows = 100'000;
constexpr std::uint64_t kMessageBenchT0 = 1'700'000'000'000ULL;  // ms; rows one minute apart

// The base id of the i-th message of a chat with one message every `minutes`.
std::uint64_t messageBenchBase(std::int64_t i, std::int64_t minutes = 1) {
    return (kMessageBenchT0 + static_cast<std::uint64_t>(i * minutes) * 60'000ULL) << 20;
}

ko::KoBMDAOMessage messageBenchMessage(std::int64_t partner, std::uint64_t base) {
    ko::KoBMDAOMessage message;
    message.chatType = 2;
    message.status = 2;
    message.from = partner;
    message.to = kMessageBenchUser;
    message.s_basemsgid = base;
    message.s_msgid = base + 1;
    message.s_msgid2 = base + 2;
    message.messageBody = "<body>benchmark message text</body>";
    message.msgText = "benchmark message text " + std::to_string(base % 9973);
    message.messageCTime = static_cast<double>(base >> 20) / 1000.0;
    return message;
}

// One file per fixture name, made once per process.
struct MessageBenchFile {
    std::shared_ptr<ko::ZTKoDatabasePool> pool;
    std::shared_ptr<ko::KoBMDbPorch> porch;
    std::unique_ptr<ko::KoBMDbPorchMessageDAO> dao;

    explicit MessageBenchFile(const std::string& name) {
        ko::PlatformLog::setMinimumLevel(ko::PlatformLog::kError);
        ko::LogHelper::setOutputLevel(ko::LogHelper::kError);
        const fs::path folder = fs::temp_directory_path() / "ko-message-bench" / "db";
        fs::create_directories(folder);
        fs::remove(folder / name);
        fs::remove(folder / (name + "-wal"));
        fs::remove(folder / (name + "-shm"));
        pool = ko::ZTKoDatabasePool::poolWithDBPath(folder / name);
        pool->setCipherKeyValue(std::string("0123456789abcdef0123456789abcdef"));
        pool->getDatabase([](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error&) {
            db->executeUpdate(
                "CREATE TABLE IF NOT EXISTS KOTableMap (TABLENAME text NOT NULL primary key, MAPNAME text, "
                "DELETE_CONTACT_BASEMSGID integer)");
            db->executeUpdate("CREATE TABLE IF NOT EXISTS BareInsert (A integer, B integer, C text)");
        });
        porch = std::make_shared<ko::KoBMDbPorch>(pool);
        ko::KoBMDbPorchMessageDAO::Services services;
        services.currentUserId = [] { return kMessageBenchUser; };
        dao = std::make_unique<ko::KoBMDbPorchMessageDAO>(porch, std::move(services));
    }

    // Fills chat `partner` with `rows` messages `minutes` apart in one
    // transaction; every `splitEvery`-th message (0: none) is split into three parts.
    void fill(std::int64_t partner, std::int64_t rows, int splitEvery = 0, std::int64_t minutes = 1) {
        pool->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error&) {
            dao->createTable(partner, 2, db);
            const auto table = dao->getMessageTableName(partner, 2);
            db->beginDeferredTransaction();
            for (std::int64_t i = 0; i < rows; ++i) {
                const auto message = messageBenchMessage(partner, messageBenchBase(i, minutes));
                const int parts = splitEvery > 0 && i % splitEvery == 0 ? 3 : 1;
                for (int part = parts == 1 ? 0 : 1; part <= (parts == 1 ? 0 : 3); ++part) {
                    const bool stored = db->executeUpdate(
                        "insert into " + table +
                            " (SUB_ID, NEXT_SUB_ID, CHAT_TYPE, FROM_CHAR, TO_CHAR, S_BASEMSGID, "
                            "S_MSGID, S_MSGID2, MESSAGE_BODY, MESSAGE_CTIME, STATUS, MSGTEXT, "
                            "DELETEFLAG, RESERVEINT64) values (?, ?, 2, ?, ?, ?, ?, ?, ?, ?, 2, ?, 0, 0)",
                        {part, part > 0 && part < 3 ? part + 1 : 0, message.from, message.to,
                         message.s_basemsgid, message.s_msgid, message.s_msgid2 + part, message.messageBody,
                         message.messageCTime, message.msgText});
                    if (!stored)
                        std::fprintf(stderr, "fill %s: %s\n", table.c_str(), db->lastErrorMessage().c_str());
                }
            }
            if (!db->commit())
                std::fprintf(stderr, "fill %s: %s\n", table.c_str(), db->lastErrorMessage().c_str());
        });
    }
};

MessageBenchFile& messageBenchAddFile() {
    static MessageBenchFile file("add.sqlite");
    static const bool filled = (file.fill(1001, kMessageBenchRows), true);
    benchmark::DoNotOptimize(filled);
    return file;
}

// Seconds per bare one-row insert (a statement of its own, one commit) on the
// add file's pool.
double messageBenchBareInsertSeconds() {
    static const double seconds = [] {
        auto& file = messageBenchAddFile();
        constexpr int kInserts = 2000;
        const auto start = Clock::now();
        for (int i = 0; i < kInserts; ++i)
            file.pool->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error&) {
                db->executeUpdate("insert into BareInsert (A, B, C) values (?, ?, ?)", {i, i * 2, "bare"});
            });
        return std::chrono::duration<double>(Clock::now() - start).count() / kInserts;
    }();
    return seconds;
}

void messageBenchReport(benchmark::State& state, std::vector<double>& samplesMs, double totalSeconds,
                        std::int64_t operations) {
    if (samplesMs.empty()) return;
    std::sort(samplesMs.begin(), samplesMs.end());
    state.counters["p50_ms"] = samplesMs[samplesMs.size() / 2];
    state.counters["p99_ms"] = samplesMs[std::min(samplesMs.size() - 1, samplesMs.size() * 99 / 100)];
    if (operations > 0 && totalSeconds > 0) {
        state.counters["ops_per_s"] = static_cast<double>(operations) / totalSeconds;
        state.counters["x_bare"] =
            totalSeconds / static_cast<double>(operations) / messageBenchBareInsertSeconds();
    }
}

// Adds one message per iteration; range(0): chats (1 or 200), range(1): duplicate percent (0 or 50).
void BM_MessageAdd(benchmark::State& state) {
    auto& file = messageBenchAddFile();
    messageBenchBareInsertSeconds();
    const auto chats = state.range(0);
    const auto duplicatePercent = state.range(1);
    static std::int64_t next = kMessageBenchRows;  // new base ids go after the filled rows
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    std::int64_t n = 0;
    double total = 0;
    for (auto _ : state) {
        const bool duplicate =
            duplicatePercent > 0 && (n * duplicatePercent / 100) != ((n + 1) * duplicatePercent / 100);
        const std::int64_t partner = 1001 + (chats > 1 ? n % chats : 0);
        const auto base = duplicate ? messageBenchBase(next - 1) : messageBenchBase(next++);
        auto message = messageBenchMessage(chats > 1 && duplicate ? 1001 + (n - 1) % chats : partner, base);
        const auto start = Clock::now();
        file.dao->addMessage(message, nullptr);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        samples.push_back(seconds * 1000);
        total += seconds;
        ++n;
    }
    messageBenchReport(state, samples, total, n);
}
BENCHMARK(BM_MessageAdd)
    ->Args({1, 0})
    ->Args({1, 50})
    ->Args({200, 0})
    ->Args({200, 50})
    ->Iterations(10'000)
    ->UseRealTime();

// 1,000 synced messages one after another (the store has no batch add: each
// is its own transaction); the target for the whole batch is 2 s.
void BM_MessageAddSyncBatch(benchmark::State& state) {
    auto& file = messageBenchAddFile();
    static std::int64_t next = 10 * kMessageBenchRows;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            auto message = messageBenchMessage(7007, messageBenchBase(next++));
            file.dao->addMessage(message, nullptr);
        }
        state.counters["batch_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    }
}
BENCHMARK(BM_MessageAddSyncBatch)->Iterations(1)->UseRealTime();

MessageBenchFile& messageBenchReadFile() {
    static MessageBenchFile file("read.sqlite");
    static const bool filled = (file.fill(1001, kMessageBenchRows), file.fill(2002, kMessageBenchRows, 5),
                                file.fill(3003, kMessageBenchRows, 0, 5), true);
    benchmark::DoNotOptimize(filled);
    return file;
}

// A backward page of 20 from a bound spread over the chat; range(0): 1 for the
// chat with split messages.
void BM_MessagePage(benchmark::State& state) {
    auto& file = messageBenchReadFile();
    const std::int64_t partner = state.range(0) ? 2002 : 1001;
    std::vector<double> samples;
    std::int64_t n = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto bound = messageBenchBase(20 + (n * 7919) % (kMessageBenchRows - 20));
        const auto start = Clock::now();
        const auto page = file.dao->getLocalMessageListByChatType(2, partner, bound, 20, false, nullptr);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        rows += page ? page->size() : 0;
        ++n;
    }
    state.counters["rows_per_page"] = n ? static_cast<double>(rows) / static_cast<double>(n) : 0;
    messageBenchReport(state, samples, 0, 0);
}
BENCHMARK(BM_MessagePage)->Arg(0)->Arg(1)->Iterations(2000)->UseRealTime();

// The bare baseline of a page: the same 20 rows by a plain indexed query.
void BM_MessagePageBare(benchmark::State& state) {
    auto& file = messageBenchReadFile();
    std::int64_t n = 0;
    for (auto _ : state) {
        const auto bound = messageBenchBase(20 + (n * 7919) % (kMessageBenchRows - 20));
        file.pool->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error&) {
            auto rows = db->executeQuery(
                "select * from KOMessage_2_1001 where S_BASEMSGID <= ? order by S_BASEMSGID desc limit 20",
                {bound});
            while (rows && rows->next()) benchmark::DoNotOptimize(rows->int64At(0));
        });
        ++n;
    }
}
BENCHMARK(BM_MessagePageBare)->Iterations(2000)->UseRealTime();

// A text that no row holds: the LIKE scans the whole chat.
void BM_MessageSearch(benchmark::State& state) {
    auto& file = messageBenchReadFile();
    ko::KoBMDbPorchMessageDAO::SearchQuery query;
    query.searchText = "no such 50%_text";
    query.count = 20;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.dao->searchLocalMessageListByChatType(2, 1001, query, nullptr));
}
BENCHMARK(BM_MessageSearch)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// One month of day counts. range(0): minutes between messages; 1 puts about
// 43,000 rows into the month (a message every minute, day and night), 5
// about 8,600 (the 100,000 rows then span a year).
void BM_MessageCalendar(benchmark::State& state) {
    auto& file = messageBenchReadFile();
    const std::int64_t partner = state.range(0) == 1 ? 1001 : 3003;
    const auto month = static_cast<std::int64_t>(kMessageBenchT0 / 1000) + 20 * 86400;
    std::size_t days = 0;
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const auto result = file.dao->getCalendarData(2, partner, month, nullptr);
        days = result ? result->size() : 0;
        rows = 0;
        if (result)
            for (const auto& day : *result) rows += day.undeleted_count;
    }
    state.counters["days"] = static_cast<double>(days);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_MessageCalendar)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

}  // namespace
