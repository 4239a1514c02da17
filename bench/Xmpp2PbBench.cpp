// Send-path conversion speed: every outgoing packet of a converted link goes
// through ConvertXMPP2PB. Target: a typical chat message request (eleven
// header lines, font and one text element) converts in at most 30
// microseconds, median, header and XML parsing and serialization included.
// A richer request (picture, reply, mention) is measured for reference.
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "util/KoCoreMemory.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using kocore::string_to_value;

const char kTypicalBody[] =
    "<msg><font n=\"Noto Sans\" s=\"10\" b=\"0\" i=\"0\" ul=\"0\" c=\"0\" cs=\"134\"/>"
    "<text c=\"Hello! Are we still on for the design review at 3pm? I moved the slides to the shared "
    "folder and left comments on the last two pages.\"/></msg>";

const char kRichBody[] =
    "<msg><font n=\"Noto Sans\" s=\"10\" b=\"0\" i=\"0\" ul=\"0\" c=\"0\" cs=\"134\"/>"
    "<reply t=\"1\" c=\"Can you send the slides?\" n=\"Alice\" s_basemsgid=\"1714471230000000001\" "
    "s_msgid2=\"1714471230000000002\"/>"
    "<text c=\"Here they are \"><at imid=\"1234567\"/></text>"
    "<img md5=\"9e107d9d372bb6826bd81d3542a419d6\" t=\"png\" n=\"slides.png\" w=\"1280\" h=\"720\" "
    "o_size=\"482133\"><thumb thumbdata=\"iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAA\"/></img>"
    "<text c=\" and the notes are in the shared folder.\"/></msg>";

std::string requestPacket(const std::string& body) {
    return "msg 1.0 R 305419896\r\n"
           "method:msg_request\r\n"
           "uid:1234567890\r\n"
           "type:1\r\n"
           "from:1234567890\r\n"
           "to:9876543210\r\n"
           "time:1714471234567\r\n"
           "msgid:1714471234567000123\r\n"
           "waitack:1\r\n"
           "retry_id:5f2b7c1e-9d3a-4f61-8b2e-0c4d6a8e1f37\r\n"
           "content-type:text/xml\r\n"
           "content-length:" +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void convertRequest(benchmark::State& state, const char* body) {
    std::string packet = requestPacket(body);
    packet.push_back('\0');  // the send path's NUL after the packet
    const int len = static_cast<int>(packet.size() - 1);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int outLen = 0;
        if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(packet.data()), len, &out,
                                    outLen)) {
            state.SkipWithError("the request did not convert");
            break;
        }
        benchmark::DoNotOptimize(out);
        kocore::RecordFreeFunction(out);
    }
}

void BM_ConvertMessageRequest(benchmark::State& state) {
    convertRequest(state, kTypicalBody);
}
BENCHMARK(BM_ConvertMessageRequest)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertRichMessageRequest(benchmark::State& state) {
    convertRequest(state, kRichBody);
}
BENCHMARK(BM_ConvertRichMessageRequest)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StringToValue(benchmark::State& state) {
    const std::string text = "1714471234567000123";
    for (auto _ : state) benchmark::DoNotOptimize(string_to_value<uint64_t>(text));
}
BENCHMARK(BM_StringToValue);

}  // namespace
