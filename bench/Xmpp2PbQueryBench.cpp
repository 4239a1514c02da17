// Conversion speed of the heaviest session-data packet: a list change answer
// after a long time offline, 50 conversations each with its latest message
// as a nested Base64 packet, which converts to an envelope of its own. Target:
// at most 2 milliseconds, median, through the send path's entry (header and
// XML parsing, 50 nested conversions, serialization). The same answer without
// latest messages is measured for reference.
#include "IMProtocol/convert/PacketConvert.h"
#include "util/Base64Code.h"
#include "util/KoCoreMemory.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string packet(const std::string& head, const std::string& body) {
    return head + "content-length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string base64(const std::string& bytes) {
    kocore::Base64Code coder;
    int length = static_cast<int>(bytes.size());
    const char* encoded = coder.Base64Encode(bytes.data(), length);
    return std::string(encoded, static_cast<std::size_t>(length));
}

std::string listChangeAnswer(int conversations, bool latest) {
    const std::string notice = base64(packet(
        "msg 1.0 N 1\r\nmethod:msg_notify\r\nuid:1234567\r\nfrom:7654321\r\ntype:1\r\n",
        "<msg><font n=\"Noto Sans\" s=\"10\"/><text c=\"See you at the review tomorrow morning.\"/></msg>"));
    std::string body = "<result_set><change_set>";
    for (int i = 0; i < conversations; ++i) {
        const std::string id = std::to_string(1000000 + i);
        body += "<info id=\"" + id + "\" type=\"1\" name=\"Conversation " + id +
                "\" last_recv_time=\"1714471234567\" last_read=\"1714471230000000001\" "
                "last_recv=\"1714471234567000123\" unread_count=\"3\" at_msgids=\"1,2\" at_me=\"false\">";
        if (latest) body += "<latest_msg body=\"" + notice + "\"/>";
        body += "</info>";
    }
    body +=
        "</change_set><delete_set>5;6;7</delete_set><top_list><top_info "
        "chat_id=\"1\"/></top_list></result_set>";
    return packet(
        "query 1.0 A 42\r\nmethod:get_list_change\r\ncode:0\r\nlist_type:1\r\ntimestamp:1714471234567\r\n",
        body);
}

void convertAnswer(benchmark::State& state, bool latest) {
    std::string text = listChangeAnswer(50, latest);
    text.push_back('\0');  // the send path's NUL after the packet
    const int len = static_cast<int>(text.size() - 1);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int outLen = 0;
        if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(text.data()), len, &out, outLen)) {
            state.SkipWithError("the answer did not convert");
            break;
        }
        benchmark::DoNotOptimize(out);
        kocore::RecordFreeFunction(out);
    }
}

void BM_ConvertListChangeAnswer(benchmark::State& state) {
    convertAnswer(state, true);
}
BENCHMARK(BM_ConvertListChangeAnswer)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertListChangeAnswerWithoutLatest(benchmark::State& state) {
    convertAnswer(state, false);
}
BENCHMARK(BM_ConvertListChangeAnswerWithoutLatest)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
