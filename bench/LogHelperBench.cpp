// The cost of one call into the application logger. Targets: a call below the
// output level at most 50 ns (nothing is built); an accepted call at most 2 us,
// counting the line queue's share (formatting, scrambling, caching) as well as
// the caller's, since the queue is drained every 256 calls inside the timed loop.
#include "Biz/Log/LogHelper.h"
#include "platform/SerialQueue.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

void startLogger() {
    static const bool started = [] {
        const fs::path root = fs::temp_directory_path() / "ko-loghelper-bench";
        fs::remove_all(root);
        fs::create_directories(root);
        ko::LogHelper::Setup setup;
        setup.appDataDir = root;
        setup.currentUserId = [] { return 1; };
        setup.logKey = "benchmarkLogKeyX";
        return ko::LogHelper::start(std::move(setup));
    }();
    benchmark::DoNotOptimize(started);
    ko::LogHelper::setOutputLevel(ko::LogHelper::kInfo);
}

void BM_FilteredLogCall(benchmark::State& state) {
    startLogger();
    for (auto _ : state) KO_LOG(ko::LogHelper::kDebug, std::string("not built: ") + std::to_string(42));
}
BENCHMARK(BM_FilteredLogCall);

void BM_AcceptedLogCall(benchmark::State& state) {
    startLogger();
    const std::string text = "sendMessages: queued 3 messages for conversation 1234567890 on the IM link";
    const auto queue = ko::LogHelper::logQueue();
    std::size_t handedOver = 0;
    for (auto _ : state) {
        ko::LogHelper::logWithLevel(ko::LogHelper::kInfo, "void ko::Chat::send():88", text);
        // Waiting for the queue now and then keeps its work inside the timed loop.
        if (++handedOver % 256 == 0) queue->sync([] {});
    }
    queue->sync([] {});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AcceptedLogCall);

}  // namespace
