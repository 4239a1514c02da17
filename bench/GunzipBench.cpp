// Inflating a gzip answer of about 10 KB that holds 10 MB (the most zlib can
// pack), through LFCGzipUtility::ungzipData and the shared routine under it.
// Target: at most 30 ms a call. BM_BareInflate, measured in the same run,
// inflates the same stream into a buffer sized in advance: the floor of what
// any growth strategy can reach. BM_GunzipZlibWrappedGrowing shows the cost of
// growing the buffer when the stream tells no length.
#include "Biz/Util/LFCGzipUtility.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>

namespace {

const std::string& gunzipBenchInput() {
    static const std::string packed = *ko::LFCGzipUtility::gzipData(std::string(10'000'000, 'x'));
    return packed;
}

void BM_GunzipTenKilobytesToTenMegabytes(benchmark::State& state) {
    const std::string& packed = gunzipBenchInput();
    for (auto _ : state) {
        auto out = ko::LFCGzipUtility::ungzipData(packed);
        benchmark::DoNotOptimize(out);
        if (!out || out->size() != 10'000'000) state.SkipWithError("wrong inflation");
    }
    state.counters["input_bytes"] = static_cast<double>(packed.size());
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_GunzipTenKilobytesToTenMegabytes)->Unit(benchmark::kMillisecond);

// The same output from a zlib-wrapped stream, which tells no length: the
// buffer grows by doubling from one and a half times the input.
void BM_GunzipZlibWrappedGrowing(benchmark::State& state) {
    static const std::string packed = [] {
        const std::string data(10'000'000, 'x');
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        std::string out(size, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size()));
        out.resize(size);
        return out;
    }();
    for (auto _ : state) {
        auto out = ko::LFCGzipUtility::ungzipData(packed);
        benchmark::DoNotOptimize(out);
        if (!out || out->size() != 10'000'000) state.SkipWithError("wrong inflation");
    }
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_GunzipZlibWrappedGrowing)->Unit(benchmark::kMillisecond);

void BM_BareInflate(benchmark::State& state) {
    const std::string& packed = gunzipBenchInput();
    std::string out(10'000'000, '\0');
    for (auto _ : state) {
        z_stream s{};
        inflateInit2(&s, 47);
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        s.avail_in = static_cast<uInt>(packed.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        if (status != Z_STREAM_END) state.SkipWithError("bare inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 10'000'000);
}
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);

}  // namespace
