// Send-path conversion of the list answers of the friend, contact and topic
// families, whose bodies grow with the user's lists. Targets (Release,
// median, header and XML parsing and serialization included): a contact
// answer of 200 records (presence, a staff detail and a resource each) in at
// most 4 ms; a friend page of 500 entries in at most 2 ms; a batch member
// answer of 100 topics of 50 members in at most 3 ms. A Debug build on a
// loaded machine measured 6, 2.2 and 3.6 ms.
#include "IMProtocol/convert/PacketConvert.h"
#include "util/KoCoreMemory.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string packet(const std::string& command, const std::string& kind, const std::string& method,
                   const std::string& body) {
    return command + " 1.0 " + kind + " 305419896\r\nmethod:" + method +
           "\r\ncode:0\r\ncontent-type:text/xml\r\n" + "content-length:" + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string contactAnswer(int records) {
    std::string body = "<contact_set>";
    for (int i = 0; i < records; ++i) {
        const std::string id = std::to_string(1000000 + i);
        body += "<contact imid=\"" + id + "\" zantoid=\"user" + id + "\" nickname=\"User " + id +
                "\" status=\"online\" head=\"h/" + id + ".png\" cli_type=\"3\" platform=\"1\" timestamp=\"" +
                id + "\"><staff_detail email=\"user" + id + "@example.com\" name=\"User " + id +
                "\" dept=\"Engineering\" type=\"1\"/><resource platform=\"1\" time=\"1714471234567\" "
                "device=\"laptop\" status=\"1\"/></contact>";
    }
    return body + "</contact_set>";
}

std::string friendPage(int records) {
    std::string body = "<friend_set>";
    for (int i = 0; i < records; ++i) {
        body += "<friend imid=\"" + std::to_string(2000000 + i) +
                "\" team=\"1\" validated=\"1\" monicker=\"Friend " + std::to_string(i) + "\"/>";
    }
    return body + "</friend_set>";
}

std::string topicMembers(int topics, int members) {
    std::string body = "<topic_members>";
    for (int t = 0; t < topics; ++t) {
        std::string list;
        for (int m = 0; m < members; ++m) list += (m ? "," : "") + std::to_string(3000000 + t * members + m);
        body += "<topic topic_id=\"" + std::to_string(9007199254740993LL + t) + "\" count=\"" +
                std::to_string(members) + "\" timestamp=\"7\" members=\"" + list + "\"/>";
    }
    return body + "</topic_members>";
}

void convert(benchmark::State& state, std::string text) {
    text.push_back('\0');  // the send path's NUL after the packet
    const int len = static_cast<int>(text.size() - 1);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int outLen = 0;
        if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(text.data()), len, &out, outLen)) {
            state.SkipWithError("the packet did not convert");
            break;
        }
        benchmark::DoNotOptimize(out);
        kocore::RecordFreeFunction(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * len);
}

void BM_ConvertContactAnswer(benchmark::State& state) {
    convert(state, packet("contact", "A", "query", contactAnswer(200)));
}
BENCHMARK(BM_ConvertContactAnswer)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertFriendPage(benchmark::State& state) {
    convert(state, packet("friend", "A", "get_multi_friend", friendPage(500)));
}
BENCHMARK(BM_ConvertFriendPage)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ConvertTopicMembers(benchmark::State& state) {
    convert(state, packet("topic", "A", "batch_get_members", topicMembers(100, 50)));
}
BENCHMARK(BM_ConvertTopicMembers)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
