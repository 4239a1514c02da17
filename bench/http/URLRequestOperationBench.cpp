// The synchronous request operation on loopback, against the in-process
// emulator, with what the application hands it: an engine, a file or memory
// parser and an execution control. sendRequest() runs on a worker thread, as
// the operation requires, while the benchmark's thread pumps the main queue
// that receives the deferred progress values.
//
// - BM_OperationDownload1GiBToFile: one 1 GiB body through the operation into
//   an HttpResponseFileParser. Targets: bytes_per_second >= 200 MB/s;
//   rss_growth_MiB (peak resident growth while the body streams) < 16;
//   progress_per_s (every onProgressUpdate event of the control, the head's
//   and the final 100 included, over the transfer time) <= 2.
//   progress_max_1s is the most events inside any one second; stream_per_s
//   and stream_max_1s count only the throttled download values (those
//   carrying "downloadSpeed"; target <= 2 in any second); progress_backwards counts events whose percentage
//   fell below an earlier one (should be 0).
// - BM_OperationConcurrent100: 100 requests of 1 KB at once, each sendRequest
//   on a thread of its own (started beforehand and released together), with
//   its own control and a memory parser. Each round also runs the engine's
//   100 alone (one queue, no head handler); p99_overhead_ms is the median over
//   rounds of (operation p99 - engine p99); target < 5 ms. A third run drives
//   the engine as the operation does, a blocked thread per request and a head
//   handler the body waits for; p99_over_blocking_ms is the operation's p99
//   over that one, i.e. what the operation's own work adds. Argument
//   logged:1 runs with the request lines logged, logged:0 with warnings only.
#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ExecutionControl.h"
#include "Biz/Http/HttpResponseFileParser.h"
#include "Biz/Http/URLRequestOperation.h"
#include "Biz/Log/LogHelper.h"
#include "HttpBenchSupport.h"
#include "HttpEmu.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>

namespace {

using OperationBenchClock = std::chrono::steady_clock;
using kobench::httpBenchGet;
using kobench::httpBenchPercentile;
using kobench::HttpBenchRssSampler;

// The operation's log lines go to a scratch data folder (the same one for
// every run), not the user's.
const bool kOperationBenchDataRoot = [] {
    const auto root = std::filesystem::temp_directory_path() / "ko-operation-bench";
    std::filesystem::create_directories(root);
    return setenv("ZANTOKO_DATA_ROOT", root.c_str(), 0) == 0;
}();

// When each onProgressUpdate event of a control arrived, and whether it was a
// throttled download value.
class OperationBenchProgress {
public:
    explicit OperationBenchProgress(const std::shared_ptr<ko::ExecutionControl>& control) {
        control->onProgressUpdate()->addEventListener(
            ko::Block_IEventListener::create([this](const void*, const std::any& data) {
                const auto* json = std::any_cast<nlohmann::ordered_json>(&data);
                std::lock_guard lock(m_lock);
                const auto now = OperationBenchClock::now();
                m_times.push_back(now);
                if (!json) return;
                if (json->contains("downloadSpeed")) m_streamTimes.push_back(now);
                const double percent = json->value("percentage", 0.0);
                if (percent < m_highest) ++m_backwards;
                m_highest = std::max(m_highest, percent);
            }));
    }
    std::size_t count() {
        std::lock_guard lock(m_lock);
        return m_times.size();
    }
    // Events whose percentage fell below one reported before.
    std::size_t backwards() {
        std::lock_guard lock(m_lock);
        return m_backwards;
    }
    std::size_t streamed() {
        std::lock_guard lock(m_lock);
        return m_streamTimes.size();
    }
    // The most events (or throttled download values) inside any one-second window.
    std::size_t maxInOneSecond(bool streamedOnly) {
        std::lock_guard lock(m_lock);
        const auto& times = streamedOnly ? m_streamTimes : m_times;
        std::size_t best = 0;
        std::size_t first = 0;
        for (std::size_t last = 0; last < times.size(); ++last) {
            while (times[last] - times[first] >= std::chrono::seconds(1)) ++first;
            best = std::max(best, last - first + 1);
        }
        return best;
    }

private:
    std::mutex m_lock;
    std::vector<OperationBenchClock::time_point> m_times;
    std::vector<OperationBenchClock::time_point> m_streamTimes;
    std::size_t m_backwards = 0;
    double m_highest = 0;
};

// Runs sendRequest on a worker thread while this thread pumps the main queue.
std::shared_ptr<ko::URLResponseWrapper> operationBenchSend(
    const std::shared_ptr<ko::URLRequestOperation>& operation,
    const std::shared_ptr<ko::IExecutionControl>& control) {
    std::atomic<bool> done{false};
    std::shared_ptr<ko::URLResponseWrapper> wrapper;
    std::thread worker([&] {
        wrapper = operation->sendRequest(control);
        done = true;
    });
    ko::MainQueue::runUntil([&] { return done.load(); }, std::chrono::minutes(5));
    worker.join();
    return wrapper;
}

void operationBenchPump(std::chrono::milliseconds duration) {
    ko::MainQueue::runUntil([] { return false; }, duration);
}

void BM_OperationDownload1GiBToFile(benchmark::State& state) {
    constexpr std::int64_t kSize = std::int64_t(1) << 30;
    ko::httpemu::HttpEmu emu;
    ko::HttpContext context;
    context.engine = ko::http::HttpEngine::create();
    context.requestTimeout = 30;
    const auto cancelPort = ko::EventPort::create(static_cast<const void*>(&emu));
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("ko-operation-bench-" + std::to_string(::getpid()) + ".bin");
    double rssGrowth = 0, perSecond = 0, streamPerSecond = 0, maxInOneSecond = 0, streamMaxInOneSecond = 0,
           backwards = 0;
    for (auto _ : state) {
        const auto control = ko::ExecutionControl::create(cancelPort);
        OperationBenchProgress progress(control);
        const auto operation = ko::URLRequestOperation::create(
            context, httpBenchGet(emu.httpUrl("/sized?bytes=" + std::to_string(kSize))),
            std::make_shared<ko::HttpResponseFileParser>(file));
        HttpBenchRssSampler rss;
        const auto start = OperationBenchClock::now();
        const auto wrapper = operationBenchSend(operation, control);
        const double seconds = std::chrono::duration<double>(OperationBenchClock::now() - start).count();
        rss.stop();
        state.SetIterationTime(seconds);
        // Deferred values still on their way count too.
        state.PauseTiming();
        operationBenchPump(std::chrono::milliseconds(700));
        state.ResumeTiming();
        std::error_code sizeError;
        const auto written = std::filesystem::file_size(file, sizeError);
        if (!wrapper || wrapper->error())
            state.SkipWithError(wrapper ? wrapper->error().describe().c_str() : "no response");
        else if (sizeError || written != static_cast<std::uintmax_t>(kSize))
            state.SkipWithError("the file does not hold the whole body");
        rssGrowth = std::max(rssGrowth, rss.growth());
        perSecond = std::max(perSecond, static_cast<double>(progress.count()) / seconds);
        streamPerSecond = std::max(streamPerSecond, static_cast<double>(progress.streamed()) / seconds);
        maxInOneSecond = std::max(maxInOneSecond, static_cast<double>(progress.maxInOneSecond(false)));
        streamMaxInOneSecond =
            std::max(streamMaxInOneSecond, static_cast<double>(progress.maxInOneSecond(true)));
        backwards = std::max(backwards, static_cast<double>(progress.backwards()));
        std::filesystem::remove(file, sizeError);
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["rss_growth_MiB"] = rssGrowth;
    state.counters["progress_per_s"] = perSecond;
    state.counters["stream_per_s"] = streamPerSecond;
    state.counters["progress_max_1s"] = maxInOneSecond;
    state.counters["stream_max_1s"] = streamMaxInOneSecond;
    state.counters["progress_backwards"] = backwards;
}
BENCHMARK(BM_OperationDownload1GiBToFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// One round of `count` requests, each on a thread of its own: `prepare(i)`
// runs on thread i before the start (building what the request needs) and
// answers the request itself, which all threads then run at once. Answers
// each request's time from the common start to its return, in milliseconds;
// the main queue is pumped meanwhile.
std::vector<double> operationBenchThreadRound(benchmark::State& state, int count,
                                              const std::function<std::function<ko::Error()>(int)>& prepare,
                                              ko::Error& error) {
    state.PauseTiming();
    std::promise<void> go;
    std::shared_future<void> goSignal = go.get_future().share();
    std::vector<double> latencies(static_cast<std::size_t>(count));
    kobench::HttpBenchWait wait;
    OperationBenchClock::time_point start;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            const auto run = prepare(i);
            goSignal.wait();
            const ko::Error e = run();
            latencies[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::milli>(OperationBenchClock::now() - start).count();
            wait.complete(e);
        });
    state.ResumeTiming();
    start = OperationBenchClock::now();
    go.set_value();
    ko::MainQueue::runUntil([&] { return wait.count() >= count; }, std::chrono::minutes(1));
    for (auto& thread : threads) thread.join();
    error = wait.lastError;
    return latencies;
}

void BM_OperationConcurrent100(benchmark::State& state) {
    constexpr int kRequests = 100;
    const std::int64_t level = ko::LogHelper::currentLogLevel();
    ko::LogHelper::setOutputLevel(state.range(0) != 0 ? ko::LogHelper::kInfo : ko::LogHelper::kWarning);
    ko::httpemu::HttpEmu emu;
    ko::HttpContext context;
    context.engine = ko::http::HttpEngine::create();
    const auto queue = ko::SerialQueue::create("OperationConcurrentBench");
    const auto cancelPort = ko::EventPort::create(static_cast<const void*>(&emu));
    const std::string url = emu.httpUrl("/sized?bytes=1000");
    std::vector<double> operationSamples, engineSamples, blockingSamples, overheads, blockingOverheads;
    for (auto _ : state) {
        ko::Error error;
        const auto latencies = operationBenchThreadRound(
            state, kRequests,
            [&](int) -> std::function<ko::Error()> {
                auto control = ko::ExecutionControl::create(cancelPort);
                auto operation = ko::URLRequestOperation::create(context, httpBenchGet(url));
                return [control, operation] {
                    const auto wrapper = operation->sendRequest(control);
                    return wrapper ? wrapper->error() : ko::Error("bench", 1, "no response");
                };
            },
            error);
        if (error) state.SkipWithError(error.describe().c_str());
        // The engine driven the same way: a blocked thread per request, the
        // body held until the head's handler has answered.
        const auto blockingLatencies = operationBenchThreadRound(
            state, kRequests,
            [&](int) -> std::function<ko::Error()> {
                return [&] {
                    kobench::HttpBenchWait done;
                    ko::http::TransferHandlers handlers;
                    handlers.onComplete = [&](const ko::Error& e) { done.complete(e); };
                    handlers.onResponse = [](const ko::http::URLResponse&) {
                        return std::shared_ptr<ko::http::OutputStream>();
                    };
                    context.engine->start(httpBenchGet(url), {}, nullptr, queue, std::move(handlers));
                    done.waitFor(1);
                    return done.lastError;
                };
            },
            error);
        if (error) state.SkipWithError(error.describe().c_str());
        blockingSamples.insert(blockingSamples.end(), blockingLatencies.begin(), blockingLatencies.end());
        operationSamples.insert(operationSamples.end(), latencies.begin(), latencies.end());

        // The engine alone, the same 100 requests.
        state.PauseTiming();
        ko::Error engineError;
        const auto engineLatencies =
            kobench::httpBenchEngineRound(*context.engine, queue, url, kRequests, engineError);
        if (engineError) state.SkipWithError(engineError.describe().c_str());
        engineSamples.insert(engineSamples.end(), engineLatencies.begin(), engineLatencies.end());
        overheads.push_back(httpBenchPercentile(latencies, 0.99) -
                            httpBenchPercentile(engineLatencies, 0.99));
        blockingOverheads.push_back(httpBenchPercentile(latencies, 0.99) -
                                    httpBenchPercentile(blockingLatencies, 0.99));
        state.ResumeTiming();
    }
    state.counters["operation_p99_ms"] = httpBenchPercentile(operationSamples, 0.99);
    state.counters["engine_p99_ms"] = httpBenchPercentile(engineSamples, 0.99);
    state.counters["blocking_p99_ms"] = httpBenchPercentile(blockingSamples, 0.99);
    state.counters["p99_overhead_ms"] = httpBenchPercentile(overheads, 0.5);
    state.counters["p99_over_blocking_ms"] = httpBenchPercentile(blockingOverheads, 0.5);
    ko::LogHelper::setOutputLevel(level);
}
BENCHMARK(BM_OperationConcurrent100)
    ->ArgName("logged")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
