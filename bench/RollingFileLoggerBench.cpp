// The cost of the application log's file end. Targets: appending records to
// the write cache from 4 threads at least 500k records/s in all, with no disk
// access (the benchmark fails if a file appears); flushing a 1 MiB cache (one
// open, one write, one close) in under 20 ms.
#include "Biz/Log/RollingFileLogger.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path benchRoot(const char* name) {
    const fs::path root = fs::temp_directory_path() / name;
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

void append(ko::RollingFileLogger& logger, const std::string& payload) {
    const auto length = ko::RollingFileLogger::encodeLength(static_cast<std::uint32_t>(payload.size()));
    logger.appendLogCache(payload, std::string_view(length.data(), length.size()));
}

// A signed-in user and a fresh logger per run: no flush falls due in a run of
// well under 10 s, so every append stays in memory.
std::unique_ptr<ko::RollingFileLogger> g_appendLogger;
fs::path g_appendRoot;

void BM_AppendLogCache(benchmark::State& state) {
    if (state.thread_index() == 0) {
        g_appendRoot = benchRoot("ko-rolling-append-bench");
        g_appendLogger =
            std::make_unique<ko::RollingFileLogger>([] { return 1; }, ko::Clock::system(), g_appendRoot);
    }
    const std::string payload(static_cast<std::size_t>(state.range(0)), 'l');
    for (auto _ : state) append(*g_appendLogger, payload);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        if (fs::exists(g_appendRoot / ko::RollingFileLogger::kLogFolderName))
            state.SkipWithError("the append path wrote to disk");
        g_appendLogger.reset();
        fs::remove_all(g_appendRoot);
    }
}
// Fixed iterations bound the cache: up to 4 x 250k records of 124 bytes.
BENCHMARK(BM_AppendLogCache)->Arg(120)->Threads(1)->Iterations(250000)->UseRealTime();
BENCHMARK(BM_AppendLogCache)->Arg(120)->Threads(4)->Iterations(250000)->UseRealTime();

void BM_FlushOneMiB(benchmark::State& state) {
    const fs::path root = benchRoot("ko-rolling-flush-bench");
    ko::RollingFileLogger logger([] { return 1; }, ko::Clock::system(), root);
    logger.setOutputFileMaxSize(64 << 20);
    logger.setOutputFileMaxCount(2);
    const std::string payload(1020, 'f');  // 1024 bytes a record
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1024; ++i) append(logger, payload);
        state.ResumeTiming();
        logger.flushLog();
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
    fs::remove_all(root);
}
BENCHMARK(BM_FlushOneMiB)->Unit(benchmark::kMillisecond);

}  // namespace
