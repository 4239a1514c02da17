// Receive-path conversion speed: every chat message the server pushes goes
// through ConvertPB2XMPP. Targets:
//  - a message notice with 15 header fields, one text and one image converts
//    at 50,000 or more per second on one core (at most 20 microseconds each);
//  - a batched notification of 1,000 such notices (entries of a 4-byte
//    little-endian length and one envelope) is cut and converted in under
//    50 milliseconds.
#include "ChatNoticeBytes.h"
#include "IMProtocol/convert/PacketConvert.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

std::string noticeBytes(uint64_t msgid) {
    return kobench::chatNoticeBytes(msgid);
}

void BM_ConvertMessageNotice(benchmark::State& state) {
    kobench::convertChatNotices(state);
}
BENCHMARK(BM_ConvertMessageNotice)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertBatchOf1000Notices(benchmark::State& state) {
    std::string batch;
    for (uint64_t i = 0; i < 1000; ++i) {
        const std::string entry = noticeBytes(1714471234567000000 + i);
        const uint32_t length = static_cast<uint32_t>(entry.size());
        for (int shift = 0; shift < 32; shift += 8) batch += static_cast<char>(length >> shift & 0xFF);
        batch += entry;
    }
    for (auto _ : state) {
        std::size_t converted = 0;
        std::string text;
        for (std::size_t at = 0; at + 4 <= batch.size();) {
            const auto* p = reinterpret_cast<const unsigned char*>(batch.data() + at);
            const uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
            if (length > batch.size() - at - 4) break;
            converted += kocore::ConvertPB2XMPP(p + 4, static_cast<int>(length), text);
            at += 4 + length;
        }
        if (converted != 1000) {
            state.SkipWithError("not every entry converted");
            break;
        }
    }
}
BENCHMARK(BM_ConvertBatchOf1000Notices)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
