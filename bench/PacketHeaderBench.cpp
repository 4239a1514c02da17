// Text packet header speed: every outgoing and incoming packet of a
// converted link passes through one parse or one format. Target: a parse of
// a realistic 300-byte message header in under 2 microseconds.
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A chat message request as the client sends it: first line, eleven params and
// its XML body (the parser stops at the empty line).
std::string messagePacket() {
    return "msg 1.0 R 305419896\r\n"
           "method: msg_request\r\n"
           "uid: 1234567890\r\n"
           "to: 9876543210\r\n"
           "type: 1\r\n"
           "retry_id: 5f2b7c1e-9d3a-4f61-8b2e-0c4d6a8e1f37\r\n"
           "retry: 0\r\n"
           "content-type: text/xml\r\n"
           "content-length: 186\r\n"
           "client_msg_id: 1714471234567000123\r\n"
           "session_type: 0\r\n"
           "device: pc\r\n"
           "\r\n"
           "<msg><content type=\"text\">hello</content></msg>";
}

void BM_ParseMessageHeader(benchmark::State& state) {
    const std::string packet = messagePacket();
    for (auto _ : state) {
        kocore::IMPacketHeader header;
        unsigned consumed = 0;
        benchmark::DoNotOptimize(header.parse(packet.data(), unsigned(packet.size()), consumed));
        benchmark::DoNotOptimize(header);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet.size()));
    state.counters["packet_bytes"] = double(packet.size());
}
BENCHMARK(BM_ParseMessageHeader);

void BM_FormatMessageHeader(benchmark::State& state) {
    const std::string packet = messagePacket();
    kocore::IMPacketHeader header;
    unsigned consumed = 0;
    header.parse(packet.data(), unsigned(packet.size()), consumed);
    std::string out;
    for (auto _ : state) {
        header.formatToString(out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FormatMessageHeader);

}  // namespace
