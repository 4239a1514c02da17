// The per-packet configuration reads: a cached switch and the disable-list
// lookup. Both run for every packet sent or received, so they must stay far
// below a microsecond and never touch the tree.
#include "transport/KoCoreConfig.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const kConfig = R"({"debug":{"enablepb":"1","disable_pb_list":[
    "msg_msg_request_r","msg_msg_read_r","roster_get_r","presence_set_s","group_list_r",
    "group_info_r","file_upload_r","file_download_r","notice_get_r","user_query_r"]}})";

void BM_CachedSwitch(benchmark::State& state) {
    kocore::KoCoreConfig& config = *kocore::KoCoreConfig::instance();
    config.load(kConfig);
    for (auto _ : state) benchmark::DoNotOptimize(config.isEnablePB() + config.isPrintSendXml());
}
BENCHMARK(BM_CachedSwitch)->ThreadRange(1, 4);

void BM_DisableListLookup(benchmark::State& state) {
    kocore::KoCoreConfig& config = *kocore::KoCoreConfig::instance();
    config.load(kConfig);
    for (auto _ : state) {
        std::string key = "USER_query_R";
        benchmark::DoNotOptimize(config.isDisablePb(key));
    }
}
BENCHMARK(BM_DisableListLookup)->ThreadRange(1, 4);

}  // namespace
