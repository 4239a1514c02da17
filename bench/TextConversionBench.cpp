// The cost of the text conversions on hot paths. Targets: cleaning message
// text for XML at least 200 MB/s (mixed Latin and Chinese chat text with the
// odd control character and reference); scrambling a 200-byte log line in
// under 0.5 us when ASCII, under 1.5 us with other characters (it runs on
// every line, on the logging queue).
// Base64 and JSON writing are measured for reference.
#include "Biz/Log/RC4Cipher.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/MiscHelper.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 1 MiB of chat text: mostly ASCII, some Chinese and emoji, now and
// then a control character or a character reference.
std::string chatText() {
    const std::string pieces[] = {
        "Hello team, the build is green again; see the notes below.\n",
        "会议改到下午三点，请大家准时参加。",
        "Line&#x0a;break and tab&#x09;references from old clients ",
        "emoji 😀👍 reaction\t",
        "stray control \x01 and \x7f bytes ",
    };
    std::string text;
    for (std::size_t i = 0; text.size() < (1u << 20); ++i) text += pieces[i % 5];
    return text;
}

void BM_FilterInvalidXml(benchmark::State& state) {
    const std::string text = chatText();
    for (auto _ : state) benchmark::DoNotOptimize(ko::MiscHelper::filterInvalidXml(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FilterInvalidXml);

void BM_FilterInvalidXmlAscii(benchmark::State& state) {
    const std::string text(1u << 20, 'a');
    for (auto _ : state) benchmark::DoNotOptimize(ko::MiscHelper::filterInvalidXml(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FilterInvalidXmlAscii);

// Arg 0: a plain ASCII line; 1: the same line with a few Chinese characters.
void BM_ScrambleLogLine(benchmark::State& state) {
    const std::string line =
        std::string("2024-05-01 10:00:00.123 [INFO][KoBMMessageManager:412] send message ") +
        (state.range(0) ? "在线状态" : "online ok") +
        " seq=1234 to 5678 with a few more words to reach a typical log line length of "
        "about two hundred bytes .........";
    for (auto _ : state)
        benchmark::DoNotOptimize(ko::RC4Cipher::RC4EncryteWithOrign(line, "log-key-16-chars"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ScrambleLogLine)->Arg(0)->Arg(1);

void BM_Base64(benchmark::State& state) {
    const std::string data(1u << 16, '\x5a');
    for (auto _ : state)
        benchmark::DoNotOptimize(ko::DataIMNET::base64Decoded(ko::DataIMNET::base64Encoded(data)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Base64);

void BM_JsonStringFromObject(benchmark::State& state) {
    const nlohmann::ordered_json request = {{"userId", 123456789},
                                            {"type", 1},
                                            {"content", "会议改到下午三点"},
                                            {"ids", {1, 2, 3, 4, 5}},
                                            {"meta", {{"flag", true}, {"ratio", 0.5}, {"note", nullptr}}}};
    for (auto _ : state) benchmark::DoNotOptimize(ko::MiscHelper::jsonStringFromObject(request));
}
BENCHMARK(BM_JsonStringFromObject);

// Parsing a 1 MiB document of message-like records.
void BM_ObjectFromJsonString1MiB(benchmark::State& state) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) {
        list.push_back({{"msgId", 1000000 + i}, {"from", 42}, {"body", "会议改到下午三点, see you there"}});
        if (i % 256 == 255) text = list.dump();
    }
    text = list.dump();
    for (auto _ : state) benchmark::DoNotOptimize(ko::MiscHelper::objectFromJsonString(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ObjectFromJsonString1MiB);

}  // namespace
