// Reading an offline page: a 200-message blob (about 200 KB) cut into its
// records and each record filled into a received-message object, beside a
// bare baseline of the same run that only walks the records' length words.
// Target: the whole page in under 2 ms.
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSQueryModule.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kOfflineBenchMessages = 200;

std::string offlineBenchBlob() {
    std::string blob;
    for (int i = 0; i < kOfflineBenchMessages; ++i) {
        std::string body = "<msg><txt c=\"";
        while (body.size() < 760) body += "offline text \xE4\xBD\xA0\xE5\xA5\xBD ";
        body += "\"/></msg>";
        std::string packet =
            "msg 1.0 N 0\r\nmethod:msg_notify\r\ntype:1\r\nfrom:10001\r\nto:10002\r\n"
            "time:1700000000" +
            std::to_string(100 + i) + "\r\nbasemsgid:" + std::to_string(i) +
            "\r\nmsgid:1\r\ns_basemsgid:" + std::to_string((1700000000000LL << 20) | i) +
            "\r\ns_msgid2:" + std::to_string(i) +
            "\r\nflag:0\r\nContent-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" +
            body;
        blob.append(8, '\0');
        const std::uint32_t words[2] = {1700000000u + static_cast<std::uint32_t>(i),
                                        static_cast<std::uint32_t>(packet.size())};
        for (const std::uint32_t word : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                blob.push_back(static_cast<char>((word >> shift) & 0xff));
        blob += packet;
    }
    return blob;
}

void BM_OfflinePageBaselineWalk(benchmark::State& state) {
    const std::string blob = offlineBenchBlob();
    for (auto _ : state) {
        std::size_t at = 0;
        int records = 0;
        while (at + 16 <= blob.size()) {
            const auto* p = reinterpret_cast<const unsigned char*>(blob.data() + at + 12);
            at += 16 + ((std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
            ++records;
        }
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(blob.size()));
}
BENCHMARK(BM_OfflinePageBaselineWalk)->Unit(benchmark::kMicrosecond);

void BM_OfflinePageIntoNotifyObjects(benchmark::State& state) {
    const std::string blob = offlineBenchBlob();
    for (auto _ : state) {
        std::vector<ko::KoIMSOfflineMsgInfo> records;
        ko::KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(blob, records);
        std::vector<ko::KOIMSMsgNotifyObject> messages(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            messages[i].updateMsgNotifyFromOffliePacket(*records[i].imPacket);
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(blob.size()));
    state.counters["messages"] = kOfflineBenchMessages;
    state.counters["blob_bytes"] = double(blob.size());
}
BENCHMARK(BM_OfflinePageIntoNotifyObjects)->Unit(benchmark::kMicrosecond);

}  // namespace
