// The cost of the core's logger: a line below the level threshold (the common
// case in release: Debug lines at the default level) must cost next to nothing,
// target under 50 ns; a Base64 round trip and a line into the encrypted file
// for scale.
#include "util/Base64Code.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

void BM_LogBelowThreshold(benchmark::State& state) {
    kocore::kocoreChangeLogLevel(16);  // while disabled, so its own line goes nowhere
    kocore::EnableKoCoreLog(1);
    int value = 0;
    for (auto _ : state) {
        ++value;
        benchmark::DoNotOptimize(kocore::PrintLogD("\nsend seq=%d to %s", value, "server"));
    }
    kocore::EnableKoCoreLog(0);
}
BENCHMARK(BM_LogBelowThreshold);

void BM_LogDisabled(benchmark::State& state) {
    kocore::EnableKoCoreLog(0);
    for (auto _ : state) benchmark::DoNotOptimize(kocore::PrintLogE("\nerror %d", 1));
}
BENCHMARK(BM_LogDisabled);

void BM_LogLineToEncryptedFile(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "kocore-log-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (!kocore::OpenKoCoreLogFile(dir.c_str(), 64 << 20, "bench")) {
        state.SkipWithError("cannot open a core log file (is the deployment's log key set?)");
        return;
    }
    kocore::EnableKoCoreLog(1);
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    for (auto _ : state) kocore::PrintLogE("\n%s", message.c_str());
    kocore::EnableKoCoreLog(0);
    kocore::OpenKoCoreLogFile("", 0, nullptr);  // closes the file
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogLineToEncryptedFile)->Arg(100)->Arg(1000);

void BM_Base64RoundTrip(benchmark::State& state) {
    const std::string data(static_cast<std::size_t>(state.range(0)), 'b');
    for (auto _ : state) {
        kocore::Base64Code coder;
        int length = static_cast<int>(data.size());
        const char* text = coder.Base64Encode(data.data(), length);
        benchmark::DoNotOptimize(coder.Base64Decode(text, length));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(1024);

}  // namespace
