// Reading a batch history answer: 20 chats of 40 messages each, every
// message a Base64 text packet (about 1 MB in all), read into received-message
// objects, beside a bare baseline of the same run that only parses the XML.
// Target: the whole answer in under 15 ms.
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSQueryHistory.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Util/DataIMNET.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kBatchBenchChats = 20;
constexpr int kBatchBenchMessages = 40;

std::string batchBenchBody() {
    std::string body = "<contact_set>";
    for (int chat = 0; chat < kBatchBenchChats; ++chat) {
        body += "<contact chat_type=\"1\" chat_id=\"" + std::to_string(20000 + chat) +
                "\" limit_count=\"40\" result=\"200\">";
        for (int i = 0; i < kBatchBenchMessages; ++i) {
            std::string text = "<msg><txt c=\"";
            while (text.size() < 860) text += "history text \xE4\xBD\xA0\xE5\xA5\xBD ";
            text += "\"/></msg>";
            const std::string packet =
                "msg 1.0 N 0\r\nmethod:msg_notify\r\ntype:1\r\nfrom:10001\r\nto:10002\r\ntime:1700000000" +
                std::to_string(100 + i) + "\r\ns_basemsgid:" + std::to_string((1700000000000LL << 20) | i) +
                "\r\ns_msgid2:" + std::to_string(i) + "\r\nContent-Length:" + std::to_string(text.size()) +
                "\r\nContent-Type:text\r\n\r\n" + text;
            body += "<m body=\"" + ko::DataIMNET::base64Encoded(packet) + "\"/>";
        }
        body += "</contact>";
    }
    return body + "</contact_set>";
}

ko::KOIMSPacket batchBenchAnswer() {
    ko::KOIMSPacket built;
    built.addCmdLine("query", 1, true, 0x10001);
    built.addIntHeader("Code", 200);
    built.addTextContent(batchBenchBody());
    const std::string bytes = built.getPacketBuffer();
    ko::KOIMSPacket answer;
    answer.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return answer;
}

void BM_BatchSyncBaselineXmlOnly(benchmark::State& state) {
    const std::string body = batchBenchBody();
    for (auto _ : state) benchmark::DoNotOptimize(ko::XmlElement::elementFromString(body));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(body.size()));
}
BENCHMARK(BM_BatchSyncBaselineXmlOnly)->Unit(benchmark::kMillisecond);

void BM_BatchSyncAnswerIntoMessages(benchmark::State& state) {
    const ko::KOIMSPacket answer = batchBenchAnswer();
    for (auto _ : state) {
        const auto result = ko::koIMSReadBatchGetDiffMsgsAnswer(answer).first;
        benchmark::DoNotOptimize(result.get());
    }
    state.counters["messages"] = kBatchBenchChats * kBatchBenchMessages;
    state.counters["body_bytes"] = double(answer.getContentLength());
}
BENCHMARK(BM_BatchSyncAnswerIntoMessages)->Unit(benchmark::kMillisecond);

}  // namespace
