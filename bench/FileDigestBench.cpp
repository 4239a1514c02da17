// Streamed file digests: MD5 and CRC-32 of a 256 MiB file read 4096 bytes at
// a time, against a bare loop of the same 4096-byte reads of the same file in
// the same run (BM_BareRead4K runs first; each digest reports "vs_bare", its
// rate over the bare rate). Targets: MD5 at least 400 MB/s, CRC-32 at least
// 1 GB/s, and constant memory ("rss_growth_kib", the growth of the peak
// resident size over the run, stays near 0 however large the file).
// The file is written once and read from the page cache.
#include "Biz/Util/FileHelper.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileDigestBenchSize = std::size_t{256} << 20;

const std::string& fileDigestBenchFile() {
    static const std::string path = [] {
        const auto file = fs::temp_directory_path() / "ko-file-digest-bench.bin";
        if (!fs::exists(file) || fs::file_size(file) != kFileDigestBenchSize) {
            std::string block(std::size_t{1} << 20, '\0');
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 12));
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (std::size_t written = 0; written < kFileDigestBenchSize; written += block.size())
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return file.string();
    }();
    return path;
}

long fileDigestBenchPeakKib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double g_bareBytesPerSecond = 0;

void BM_BareRead4K(benchmark::State& state) {
    const auto& path = fileDigestBenchFile();
    std::array<char, ko::FileHelper::kHashReadSize> buffer;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
        ::close(fd);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    g_bareBytesPerSecond = static_cast<double>(state.iterations()) * kFileDigestBenchSize / elapsed.count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileDigestBenchSize));
}
BENCHMARK(BM_BareRead4K)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename Digest>
void fileDigestBenchRun(benchmark::State& state, Digest digest) {
    const auto& path = fileDigestBenchFile();
    const long peakBefore = fileDigestBenchPeakKib();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto text = digest(path);
        if (!text || text->empty()) state.SkipWithError("no digest");
        benchmark::DoNotOptimize(text);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double rate = static_cast<double>(state.iterations()) * kFileDigestBenchSize / elapsed.count();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileDigestBenchSize));
    if (g_bareBytesPerSecond > 0) state.counters["vs_bare"] = rate / g_bareBytesPerSecond;
    state.counters["rss_growth_kib"] = static_cast<double>(fileDigestBenchPeakKib() - peakBefore);
}

void BM_Md5OfFile(benchmark::State& state) {
    fileDigestBenchRun(state, [](const std::string& path) {
        return ko::FileHelper::md5HashOfFileAtPath(path, [] { return false; });
    });
}
BENCHMARK(BM_Md5OfFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crc32OfFile(benchmark::State& state) {
    fileDigestBenchRun(state, [](const std::string& path) {
        return ko::FileHelper::crc32OfFileAtPath(path, [] { return false; });
    });
}
BENCHMARK(BM_Crc32OfFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
