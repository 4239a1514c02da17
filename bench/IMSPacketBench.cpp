// The protocol client's packet reader and XML filter: every received packet
// is parsed once and looked up several times, and every text body passes the
// filter. Target: a 1 KB "msg_notify" with 20 headers parsed and 10 of its
// headers looked up at 200,000 packets a second or more.
#include "Biz/IMS/KOIMSPacket.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string notifyPacket() {
    std::string body = "<msg><txt c=\"";
    while (body.size() < 700) body += "hello &#x0a; world \xE4\xBD\xA0\xE5\xA5\xBD ";
    body += "\"/></msg>";
    std::string packet = "msg 1.5 N 305419896\r\nmethod:msg_notify\r\n";
    const char* names[] = {"type",     "uid",   "from",         "to",          "time",     "basemsgid",
                           "msgid",    "subid", "nextsubid",    "s_basemsgid", "s_msgid2", "mid",
                           "last_mid", "flag",  "unread_count", "task_id",     "at_all",   "need_ack"};
    long long value = 1700000000000;
    for (const char* name : names) packet += std::string(name) + ":" + std::to_string(value++) + "\r\n";
    packet += "content-length:" + std::to_string(body.size()) + "\r\ncontent-type:text\r\n\r\n" + body;
    return packet;
}

void BM_ParseNotifyAndLookUpTenHeaders(benchmark::State& state) {
    const std::string packet = notifyPacket();
    const char* lookups[] = {"method",      "type",     "from", "to",   "time",
                             "s_basemsgid", "s_msgid2", "flag", "Code", "need_ack"};
    for (auto _ : state) {
        ko::KOIMSPacket parsed;
        benchmark::DoNotOptimize(
            parsed.parseFromBuffer(packet.data(), static_cast<std::int32_t>(packet.size())));
        long long sum = 0;
        for (const char* name : lookups) sum += parsed.getLonglongHeader(name, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["packet_bytes"] = double(packet.size());
}
BENCHMARK(BM_ParseNotifyAndLookUpTenHeaders);

void BM_FilterXML(benchmark::State& state) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += "<txt c=\"plain text &#x0a; line &#x09; tab \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80\"/>";
    for (auto _ : state) benchmark::DoNotOptimize(ko::KOIMSPacket::filterXML(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FilterXML)->Arg(1 << 10)->Arg(64 << 10);

}  // namespace
