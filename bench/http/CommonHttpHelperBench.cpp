// The common runner on loopback against the in-process emulator, measured
// against the bare asynchronous client it runs on, in the same process and
// round.
//
// - BM_CommonHttpJsonRoundTrip: 200 small JSON POSTs one after another, each
//   waited for. Each round runs them through CommonHttpHelper (endpoint
//   choice, cookie helper, masked start and end lines, JSON decoding,
//   statistics record, guarded finish) and through HttpSessionManager alone
//   (one manager, the same request and body). Counters: runner_us and
//   bare_us are the medians per request over the rounds; ratio is
//   runner_us / bare_us (what the runner's own work costs on top of an
//   exchange; expected below 1.5).
#include "Biz/Http/CommonHttpHelper.h"
#include "Biz/Http/HttpHelper.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOBMCookieHelper.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "HttpEmu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

namespace {

using RunnerBenchClock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

const bool kRunnerBenchDataRoot = [] {
    const auto root = std::filesystem::temp_directory_path() / "ko-runner-bench";
    std::filesystem::create_directories(root);
    return setenv("ZANTOKO_DATA_ROOT", root.c_str(), 0) == 0;
}();

class RunnerBenchEndpoints : public ko::IEndpointDirectory {
public:
    explicit RunnerBenchEndpoints(std::string url) : m_url(std::move(url)) {}
    ko::KoBMIpEndPoint targetEndPointForDomain(const std::string&) override {
        return {m_url, "", "svc.bench.test", "e1", false};
    }
    void addCommonHttpFailedHost(const std::string&, const std::string&) override {}

private:
    std::string m_url;
};

class RunnerBenchCookies : public ko::IKOBMCookieHelper {
public:
    void buildPassportCookiesForRequest(ko::http::URLRequest& request) const override {
        request.headers.set("Cookie", "sid=bench-session; device=1");
    }
};

// Counts the records so the runner's statistics call is not optimised away.
class RunnerBenchStatistics : public ko::IStatisticManager {
public:
    void sendCommonEventLog(const std::string&, const Json&) override {}
    std::int64_t getAppRunTime() override { return 0; }
    void recordLastLoginLogId(std::int64_t) override {}
    void sendLoginAlarmLogByStage(const std::string&, const std::optional<std::string>&, const std::string&,
                                  std::int64_t) override {}
    void recordKocoreLoginInfo(const Json&) override {}
    void sendLoginKocoreAlarmLog(const Json&) override {}
    void sendStatisticLogByHttp(const std::string&, const Json&, bool) override {}
    void sendBusinessLog(const std::string&, const Json&) override {}
    void loginCostTimeWatch(std::int32_t) override {}
    void startLoginLog(std::int32_t, const std::string&) override {}
    void recordLoginStage(const std::string&, bool, const Json&) override {}
    void sendOfflineAlarmLog(const Json&, std::int64_t) override {}
    void tagHttpError(const ko::Error&) override {}
    void sendHttpRequestResult(const ko::KoBMIpEndPoint*, const ko::Error&,
                               const std::optional<ko::http::URLResponse>&, const Json&) override {
        ++records;
    }
    std::atomic<std::int64_t> records{0};
};

double runnerBenchMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_CommonHttpJsonRoundTrip(benchmark::State& state) {
    constexpr int kRequests = 200;
    ko::httpemu::HttpEmu emu;
    const std::string url = emu.httpUrl("/json/object");
    ko::CommonHttpHelper::Services services;
    services.http.engine = ko::http::HttpEngine::create();
    services.http.endpoints = std::make_shared<RunnerBenchEndpoints>(url);
    services.http.cookieHelper = std::make_shared<RunnerBenchCookies>();
    auto statistics = std::make_shared<RunnerBenchStatistics>();
    services.statistics = statistics;
    services.systemRedirects = [] { return false; };
    services.systemProxySettings = [] { return Json::object(); };
    const Json parameters{{"uid", 4711}, {"names", {"a", "b", "c"}}, {"token", "bench-token"}};
    const Json options{{"httpParameter", parameters}};

    std::vector<double> runnerUs;
    std::vector<double> bareUs;
    for (auto _ : state) {
        auto start = RunnerBenchClock::now();
        for (int i = 0; i < kRequests; ++i) {
            std::promise<bool> done;
            ko::CommonHttpHelper::dataTaskWithUrlStr(
                services, "https://svc.bench.test/api", options, {},
                [&done](const ko::CommonHttpHelper::Result& result) { done.set_value(!result.error); });
            if (!done.get_future().get()) state.SkipWithError("runner request failed");
        }
        runnerUs.push_back(
            std::chrono::duration<double, std::micro>(RunnerBenchClock::now() - start).count() / kRequests);

        const auto manager = ko::HttpHelper::createHttpManagerWithTimeout(
            services.http, 0, ko::HttpHelper::sessionConfigWithIpEndPoint(nullptr));
        start = RunnerBenchClock::now();
        for (int i = 0; i < kRequests; ++i) {
            std::promise<bool> done;
            ko::http::HeaderFields headers;
            headers.set("Cookie", "sid=bench-session; device=1");
            manager->dataTask("POST", url, parameters, headers,
                              [&done](const std::optional<ko::http::URLResponse>& response,
                                      const std::string& body, const ko::Error& error) {
                                  const Json object = Json::parse(body, nullptr, false);
                                  done.set_value(!error && response && !object.is_discarded());
                              });
            if (!done.get_future().get()) state.SkipWithError("bare request failed");
        }
        bareUs.push_back(std::chrono::duration<double, std::micro>(RunnerBenchClock::now() - start).count() /
                         kRequests);
    }
    const double runner = runnerBenchMedian(runnerUs);
    const double bare = runnerBenchMedian(bareUs);
    state.counters["runner_us"] = runner;
    state.counters["bare_us"] = bare;
    state.counters["ratio"] = bare > 0 ? runner / bare : 0;
    state.counters["records"] = static_cast<double>(statistics->records.load());
}

BENCHMARK(BM_CommonHttpJsonRoundTrip)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
