// Helpers shared by the HTTP benchmarks: resident memory sampling, waiting for
// completions, percentiles and a plain GET request.
#pragma once

#include "platform/Error.h"
#include "platform/SerialQueue.h"
#include "platform/http/HttpEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kobench {

inline double httpBenchRssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Samples the process's resident memory every 20 ms from construction to
// stop(); growth() is the peak over the level at construction, in MiB.
class HttpBenchRssSampler {
public:
    HttpBenchRssSampler() : m_before(httpBenchRssMiB()), m_peak(m_before), m_thread([this] { run(); }) {}
    ~HttpBenchRssSampler() { stop(); }
    void stop() {
        m_sampling = false;
        if (m_thread.joinable()) m_thread.join();
    }
    double growth() const { return m_peak - m_before; }

private:
    void run() {
        while (m_sampling) {
            m_peak = std::max(m_peak, httpBenchRssMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const double m_before;
    double m_peak;
    std::atomic<bool> m_sampling{true};
    std::thread m_thread;
};

struct HttpBenchWait {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    ko::Error lastError;
    void complete(const ko::Error& error) {
        std::lock_guard lock(mutex);
        ++done;
        if (error) lastError = error;
        changed.notify_all();
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done >= count; });
    }
    int count() {
        std::lock_guard lock(mutex);
        return done;
    }
};

inline ko::http::URLRequest httpBenchGet(std::string url) {
    ko::http::URLRequest request;
    request.url = std::move(url);
    request.timeoutInterval = 30;
    return request;
}

inline double httpBenchPercentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * samples.size()))];
}

// Starts `count` GETs of `url` on the engine at once; answers each one's time
// from the common start to its completion on `queue`, in milliseconds, and
// the last error seen.
inline std::vector<double> httpBenchEngineRound(ko::http::HttpEngine& engine,
                                                const std::shared_ptr<ko::SerialQueue>& queue,
                                                const std::string& url, int count, ko::Error& error) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> latencies(static_cast<std::size_t>(count));
    HttpBenchWait wait;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        ko::http::TransferHandlers handlers;
        handlers.onComplete = [&, i, start](const ko::Error& e) {
            latencies[static_cast<std::size_t>(i)] =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            wait.complete(e);
        };
        engine.start(httpBenchGet(url), {}, nullptr, queue, std::move(handlers));
    }
    wait.waitFor(count);
    error = wait.lastError;
    return latencies;
}

}  // namespace kobench
