// Costs of the queue runtime: a hop onto a serial queue from another thread
// (targets: median under 50 us, at least 200k blocks/s through one queue),
// creating and destroying a queue (target under 2 us, no thread created), and
// the synchronous and operation-queue paths built on them.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"

namespace {

int osThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// One block at a time: post, then spin until it has run. Reports the median
// latency from post to the block's first instruction.
void BM_SerialQueueHopLatency(benchmark::State& state) {
    auto queue = ko::SerialQueue::create("bench-hop");
    std::vector<double> samples;
    samples.reserve(1 << 16);
    std::atomic<std::chrono::steady_clock::rep> ranAt{0};
    for (auto _ : state) {
        ranAt.store(0, std::memory_order_relaxed);
        const auto posted = std::chrono::steady_clock::now();
        queue->async([&] { ranAt.store(std::chrono::steady_clock::now().time_since_epoch().count()); });
        std::chrono::steady_clock::rep at;
        while ((at = ranAt.load()) == 0) {
        }
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::micro>(
                                  std::chrono::steady_clock::duration(at) - posted.time_since_epoch())
                                  .count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) state.counters["median_us"] = samples[samples.size() / 2];
    queue->sync([] {});
}
BENCHMARK(BM_SerialQueueHopLatency)->UseRealTime();

// A producer thread floods one queue; items/s is the queue's throughput.
void BM_SerialQueueThroughput(benchmark::State& state) {
    auto queue = ko::SerialQueue::create("bench-throughput");
    constexpr int kBlocks = 10'000;
    long counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) queue->async([&counter] { ++counter; });
        queue->sync([] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_SerialQueueThroughput)->UseRealTime();

void BM_SerialQueueCreateDestroy(benchmark::State& state) {
    const int threadsBefore = osThreadCount();
    for (auto _ : state) {
        auto queue = ko::SerialQueue::create("message_queue");
        benchmark::DoNotOptimize(queue.get());
    }
    state.counters["threads_created"] = osThreadCount() - threadsBefore;
}
BENCHMARK(BM_SerialQueueCreateDestroy);

// sync onto an idle queue: the caller holds the queue and runs the block itself.
void BM_SerialQueueSyncIdle(benchmark::State& state) {
    auto queue = ko::SerialQueue::create("bench-sync");
    long counter = 0;
    for (auto _ : state) queue->sync([&counter] { ++counter; });
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SerialQueueSyncIdle);

void BM_OperationQueueThroughput(benchmark::State& state) {
    ko::OperationQueue queue("bench-operations", 20);
    constexpr int kOperations = 10'000;
    std::atomic<long> counter{0};
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) queue.addOperation([&counter] { counter.fetch_add(1); });
        queue.waitUntilAllOperationsAreFinished();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}
BENCHMARK(BM_OperationQueueThroughput)->UseRealTime();

}  // namespace
