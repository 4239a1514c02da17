// The user database's stores on a real keyed file (page cache, write-ahead
// log): loading 300 of 2,000 conversations (target under 20 ms), saving 1,000
// conversations in one transaction (under 100 ms), loading 20,000 persons
// with their JSON (under 500 ms) and writing 20,000 persons in one batch
// (under 1 s). Each group has a bare run first, the same statements on a
// borrowed connection without records or JSON, and the store's runs report
// "vs_bare", their time over the bare time of the same run.
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/DB/KoBMDbPorchCharacterDAO.h"
#include "Biz/DB/KoBMDbPorchConversationDAO.h"
#include "Biz/DB/ZTKoDatabasePool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Json = ko::KoBMDbPorch::Json;
using DatabasePtr = ko::KoBMDbPorch::DatabasePtr;

constexpr int kDbStoresBenchConversations = 2000;
constexpr int kDbStoresBenchPersons = 20000;

// One keyed file with both tables filled, made once per process.
struct DbStoresBenchFile {
    std::shared_ptr<ko::ZTKoDatabasePool> pool;
    std::unique_ptr<ko::KoBMDbPorch> porch;

    DbStoresBenchFile() {
        const auto folder = fs::temp_directory_path() / "ko-db-stores-bench";
        fs::remove_all(folder);
        fs::create_directories(folder);
        pool = ko::ZTKoDatabasePool::poolWithDBPath(folder / "bench.sqlite");
        pool->setCipherKeyValue(std::string("0123456789abcdef0123456789abcdef"));
        porch = std::make_unique<ko::KoBMDbPorch>(pool);
        pool->getDatabase([&](const DatabasePtr& db, const ko::Error&) {
            ko::KoBMDbPorchCharacterDAO(*porch).createCharacterTableWithConnection(db);
            ko::KoBMDbPorchConversationDAO(*porch).createConversationTableWithConnection(db);
        });
        auto conversations = makeConversations(kDbStoresBenchConversations, 0);
        ko::KoBMDbPorchConversationDAO(*porch).updateConversations(conversations);
        ko::KoBMDbPorchCharacterDAO(*porch).updateCharacters(makePersons());
    }

    static std::vector<ko::KoBMDAOConversation> makeConversations(int count, int firstId) {
        std::vector<ko::KoBMDAOConversation> rows(count);
        for (int i = 0; i < count; ++i) {
            auto& c = rows[i];
            c.conversationId = firstId ? firstId + i : 0;
            c.chatType = 2 + i % 3;
            c.charId = 100000 + i;
            c.unread_count = i % 7;
            c.messageId = i * 3;
            c.deleteFlag = i % 50 == 0;
            c.sendTime = ko::KoBMDAOConversation::Date(std::chrono::seconds(1700000000 + i));
            c.activeTime = c.sendTime;
            c.data = Json{{"atMe", i % 9 == 0}, {"top", i % 13 == 0}, {"topTime", 1700000000000 + i}};
        }
        return rows;
    }

    static std::vector<ko::KoBMDAOCharacter> makePersons() {
        std::vector<ko::KoBMDAOCharacter> rows(kDbStoresBenchPersons);
        for (int i = 0; i < kDbStoresBenchPersons; ++i) {
            auto& p = rows[i];
            p.characterId = 5000000 + i;
            p.characterType = 3;
            p.timeStamp = 1700000000000 + i;
            p.orderValue = i;
            p.data = Json{{"name", "Person " + std::to_string(i)},
                          {"pinyin", "person" + std::to_string(i)},
                          {"mobile", "1380000" + std::to_string(i)},
                          {"email", "p" + std::to_string(i) + "@example.com"},
                          {"dept", {{"id", i % 40}, {"name", "Department"}}},
                          {"sign", "a short signature line"}};
        }
        return rows;
    }
};

DbStoresBenchFile& dbStoresBenchFile() {
    static DbStoresBenchFile file;
    return file;
}

std::map<std::string, double> g_dbStoresBareSeconds;

// Times the loop; a bare run records its mean, a store run reports vs_bare.
template <typename Body>
void dbStoresBenchRun(benchmark::State& state, const std::string& group, bool bare, Body body) {
    dbStoresBenchFile();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) body(state);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double mean = elapsed.count() / static_cast<double>(state.iterations());
    if (bare)
        g_dbStoresBareSeconds[group] = mean;
    else if (g_dbStoresBareSeconds[group] > 0)
        state.counters["vs_bare"] = mean / g_dbStoresBareSeconds[group];
}

void BM_BareSelect300Conversations(benchmark::State& state) {
    dbStoresBenchRun(state, "conversations-read", true, [](benchmark::State&) {
        dbStoresBenchFile().pool->getDatabase([](const DatabasePtr& db, const ko::Error&) {
            auto rows = db->executeQuery(
                "select * from KOConversation order by DEL_FLAG asc, MESSAGE_TIME desc limit 300");
            while (rows->next()) benchmark::DoNotOptimize(rows->int64At(0));
        });
    });
}
BENCHMARK(BM_BareSelect300Conversations)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load300Of2000Conversations(benchmark::State& state) {
    dbStoresBenchRun(state, "conversations-read", false, [](benchmark::State& s) {
        const auto rows =
            ko::KoBMDbPorchConversationDAO(*dbStoresBenchFile().porch).getConversationswithcount(300, false);
        if (rows.size() != 300) s.SkipWithError("not 300 rows");
    });
}
BENCHMARK(BM_Load300Of2000Conversations)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareInsert1000Conversations(benchmark::State& state) {
    dbStoresBenchRun(state, "conversations-write", true, [](benchmark::State&) {
        dbStoresBenchFile().pool->getDeferredTransactionDatabase([](const DatabasePtr& db, const ko::Error&) {
            for (int i = 0; i < 1000; ++i)
                db->executeUpdate(
                    "insert or replace into KOConversation (CONVERSATION_ID,CHAR_ID,CHAT_TYPE,DATA) values "
                    "(?,?,?,?)",
                    {1 + i, 100000 + i, 2 + i % 3, "{}"});
        });
    });
}
BENCHMARK(BM_BareInsert1000Conversations)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchSave1000Conversations(benchmark::State& state) {
    auto rows = DbStoresBenchFile::makeConversations(1000, 1);
    dbStoresBenchRun(state, "conversations-write", false, [&](benchmark::State& s) {
        if (!ko::KoBMDbPorchConversationDAO(*dbStoresBenchFile().porch).updateConversations(rows))
            s.SkipWithError("batch failed");
    });
}
BENCHMARK(BM_BatchSave1000Conversations)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSelect20000Persons(benchmark::State& state) {
    dbStoresBenchRun(state, "persons-read", true, [](benchmark::State&) {
        dbStoresBenchFile().pool->getDatabase([](const DatabasePtr& db, const ko::Error&) {
            auto rows = db->executeQuery("select * from KOCharacter where CHAR_TYPE = ?", {3});
            while (rows->next()) benchmark::DoNotOptimize(rows->textFor("DATA"));
        });
    });
}
BENCHMARK(BM_BareSelect20000Persons)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Load20000PersonsWithJson(benchmark::State& state) {
    dbStoresBenchRun(state, "persons-read", false, [](benchmark::State& s) {
        const auto rows = ko::KoBMDbPorchCharacterDAO(*dbStoresBenchFile().porch)
                              .getAllCharactersWithType(3, 0, true, nullptr);
        if (rows.size() != kDbStoresBenchPersons) s.SkipWithError("not every person");
    });
}
BENCHMARK(BM_Load20000PersonsWithJson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareInsert20000Persons(benchmark::State& state) {
    const auto persons = DbStoresBenchFile::makePersons();
    std::vector<std::string> texts;
    for (const auto& p : persons) texts.push_back(p.data.dump(2));
    dbStoresBenchRun(state, "persons-write", true, [&](benchmark::State&) {
        dbStoresBenchFile().pool->getDeferredTransactionDatabase(
            [&](const DatabasePtr& db, const ko::Error&) {
                for (std::size_t i = 0; i < persons.size(); ++i)
                    db->executeUpdate(
                        "insert or replace into KOCharacter (CHAR_ID,CHAR_TYPE,DATA) values (?,?,?)",
                        {persons[i].characterId, 3, texts[i]});
            });
    });
}
BENCHMARK(BM_BareInsert20000Persons)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchWrite20000Persons(benchmark::State& state) {
    const auto persons = DbStoresBenchFile::makePersons();
    dbStoresBenchRun(state, "persons-write", false, [&](benchmark::State& s) {
        if (!ko::KoBMDbPorchCharacterDAO(*dbStoresBenchFile().porch).updateCharacters(persons))
            s.SkipWithError("batch failed");
    });
}
BENCHMARK(BM_BatchWrite20000Persons)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
