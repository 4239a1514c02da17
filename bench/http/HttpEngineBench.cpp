// The HTTP transfer engine on loopback, against the in-process emulator:
//
// - BM_HttpDownload1GiBToFile: one 1 GiB body streamed into a file. Targets:
//   bytes_per_second >= 200 MB/s; rss_growth_MiB (peak resident growth of the
//   process while the body streams, emulator included) < 16; progress_per_s
//   is what the engine hands the consumer's queue (its reports are coalesced,
//   not throttled: the 2-per-second limit is the request layer's).
// - BM_HttpConcurrent100: 100 requests of 1 KB at once. Each round runs the
//   engine's 100 and then 100 bare blocking sockets sending the same request;
//   p99_overhead_ms is the median over rounds of (engine p99 - bare p99), so a
//   round disturbed by other load on the machine does not decide it (the pooled
//   p99 of each side is reported too); target < 5 ms.
// - BM_HttpCancelWakeup: a transfer waiting on a silent server is cancelled;
//   wakeup_max_ms is the longest time from cancel() to the completion on the
//   caller's queue; target <= 100 ms.
#include "HttpBenchSupport.h"
#include "HttpEmu.h"
#include "platform/SerialQueue.h"
#include "platform/http/HttpEngine.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace ko::http;
using namespace kobench;

// Appends to a file with plain write(2): no buffering of its own.
class HttpBenchFileStream final : public OutputStream {
public:
    explicit HttpBenchFileStream(std::string path) : m_path(std::move(path)) {}
    ~HttpBenchFileStream() override {
        close();
        ::unlink(m_path.c_str());
    }
    void open() override {
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_status = m_fd >= 0 ? Status::Open : Status::Error;
    }
    void close() override {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (m_status == Status::Open) m_status = Status::Closed;
    }
    Status status() const override { return m_status; }
    bool hasSpaceAvailable() const override { return true; }
    std::int64_t write(const char* data, std::size_t size) override {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) m_status = Status::Error;
        return n;
    }
    ko::Error error() const override {
        return m_status == Status::Error ? ko::Error("File", errno) : ko::Error{};
    }

private:
    std::string m_path;
    int m_fd = -1;
    Status m_status = Status::NotOpen;
};

void BM_HttpDownload1GiBToFile(benchmark::State& state) {
    constexpr std::int64_t kSize = std::int64_t(1) << 30;
    ko::httpemu::HttpEmu emu;
    auto engine = HttpEngine::create();
    auto queue = ko::SerialQueue::create("HttpDownloadBench");
    double rssGrowth = 0;
    double progressPerSecond = 0;
    for (auto _ : state) {
        auto file = std::make_shared<HttpBenchFileStream>("/tmp/ko-http-bench-" + std::to_string(::getpid()));
        HttpBenchWait wait;
        std::atomic<long> progressReports{0};
        TransferHandlers handlers;
        handlers.onProgress = [&](const TransferProgress&) { ++progressReports; };
        handlers.onComplete = [&](const ko::Error& e) { wait.complete(e); };
        HttpBenchRssSampler rss;
        const auto start = Clock::now();
        engine->start(httpBenchGet(emu.httpUrl("/sized?bytes=" + std::to_string(kSize))), {}, file, queue,
                      std::move(handlers));
        wait.waitFor(1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rss.stop();
        if (wait.lastError) state.SkipWithError(wait.lastError.describe().c_str());
        state.SetIterationTime(seconds);
        rssGrowth = std::max(rssGrowth, rss.growth());
        progressPerSecond = progressReports / seconds;
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["rss_growth_MiB"] = rssGrowth;
    state.counters["progress_per_s"] = progressPerSecond;
}
BENCHMARK(BM_HttpDownload1GiBToFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// One request on a fresh blocking socket; the whole answer read. Milliseconds.
double httpBenchBareRequest(std::uint16_t port, const std::string& request, std::size_t answerSize) {
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        std::string answer;
        char buffer[4096];
        while (answer.size() < answerSize) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_HttpConcurrent100(benchmark::State& state) {
    constexpr int kRequests = 100;
    ko::httpemu::HttpEmu emu;
    auto engine = HttpEngine::create();
    auto queue = ko::SerialQueue::create("HttpConcurrentBench");
    const std::string target = "/sized?bytes=1000";
    const std::string bare = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Head plus body of the emulator's answer, to know when it is complete.
    const std::size_t answerSize =
        1000 + std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n").size();
    std::vector<double> engineSamples, bareSamples, overheads;
    for (auto _ : state) {
        ko::Error error;
        const std::vector<double> latencies =
            httpBenchEngineRound(*engine, queue, emu.httpUrl(target), kRequests, error);
        if (error) state.SkipWithError(error.describe().c_str());
        engineSamples.insert(engineSamples.end(), latencies.begin(), latencies.end());

        // The bare baseline: the same 100 requests on 100 threads, started together.
        state.PauseTiming();
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
        std::vector<std::thread> threads;
        std::vector<double> bareLatencies(kRequests);
        for (int i = 0; i < kRequests; ++i)
            threads.emplace_back([&, i] {
                goSignal.wait();
                bareLatencies[i] = httpBenchBareRequest(emu.httpPort(), bare, answerSize);
            });
        go.set_value();
        for (auto& thread : threads) thread.join();
        bareSamples.insert(bareSamples.end(), bareLatencies.begin(), bareLatencies.end());
        overheads.push_back(httpBenchPercentile(latencies, 0.99) - httpBenchPercentile(bareLatencies, 0.99));
        state.ResumeTiming();
    }
    const double engineP99 = httpBenchPercentile(engineSamples, 0.99);
    const double bareP99 = httpBenchPercentile(bareSamples, 0.99);
    state.counters["engine_p99_ms"] = engineP99;
    state.counters["bare_p99_ms"] = bareP99;
    state.counters["p99_overhead_ms"] = httpBenchPercentile(overheads, 0.5);
}
BENCHMARK(BM_HttpConcurrent100)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_HttpCancelWakeup(benchmark::State& state) {
    ko::httpemu::HttpEmu emu;
    auto engine = HttpEngine::create();
    auto queue = ko::SerialQueue::create("HttpCancelBench");
    std::vector<double> samples;
    std::size_t sent = 0;
    for (auto _ : state) {
        HttpBenchWait wait;
        Clock::time_point completedAt;
        TransferHandlers handlers;
        handlers.onComplete = [&](const ko::Error& e) {
            completedAt = Clock::now();
            wait.complete(e);
        };
        auto transfer =
            engine->start(httpBenchGet(emu.httpUrl("/stall-head")), {}, nullptr, queue, std::move(handlers));
        emu.waitForRequests(++sent, std::chrono::seconds(10));
        const auto cancelledAt = Clock::now();
        transfer->cancel();
        wait.waitFor(1);
        samples.push_back(std::chrono::duration<double, std::milli>(completedAt - cancelledAt).count());
    }
    state.counters["wakeup_median_ms"] = httpBenchPercentile(samples, 0.5);
    state.counters["wakeup_max_ms"] = *std::max_element(samples.begin(), samples.end());
}
BENCHMARK(BM_HttpCancelWakeup)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
