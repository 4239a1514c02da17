// Receive-path conversion of the largest answer of the query family. Target:
// a list-change answer of 500 recent chats, each with its attributes set and
// two latest messages nested as converted chat notices (Base64 inside the
// `body` attribute, line breaks restored afterwards), converts through
// ConvertPB2XMPP in under 50 milliseconds.
#include "IMProtocol/convert/PacketConvert.h"

#include "ztim.pb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// A chat notice as the server nests it: the serialized envelope, then flag 0x01.
std::string nestedNotice(uint64_t msgid) {
    ZTIMProtocol notice;
    notice.set_family_type(ZTIMProtocol::MSG);
    notice.set_seq_id(0);
    notice.set_version("1.0");
    notice.mutable_family_msg()->set_method_type(FamilyMsg::MSG_NOTIFY);
    auto* notify = notice.mutable_family_msg()->mutable_msg_notify();
    auto* h = notify->mutable_header();
    h->set_uid(1234567890);
    h->set_type(1);
    h->set_from(987654321);
    h->set_time(1714471234567);
    h->set_s_basemsgid(1714471234567000001);
    h->set_s_msgid2(1714471234567000003);
    h->set_msgid(msgid);
    auto* msg = notify->mutable_msg();
    msg->add_text()->set_c("See you at the review; slides are in the shared folder\nwith my comments.");
    msg->add_text_index(0);
    return notice.SerializeAsString() + '\x01';
}

std::string listChangeBytes(int chats) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::QUERY);
    envelope.set_seq_id(77);
    envelope.set_version("1.0");
    envelope.mutable_family_query()->set_method_type(FamilyQuery::GET_LIST_CHANGE_ACK);
    auto* ack = envelope.mutable_family_query()->mutable_get_list_change_ack();
    ack->mutable_header()->set_code(200);
    ack->mutable_header()->set_list_type(3);
    ack->mutable_header()->set_timestamp(1714471234);
    auto* result = ack->mutable_result_set();
    for (int i = 0; i < chats; ++i) {
        auto* info = result->add_change_set();
        info->set_id(10000000000ull + static_cast<uint64_t>(i));
        info->set_name("Project room " + std::to_string(i));
        info->set_last_recv_time(1714471234567);
        info->set_last_read(1714471234567000001);
        info->set_last_recv(1714471234567000003);
        info->set_unread_count(static_cast<uint32_t>(i % 7));
        info->set_type(2);
        info->add_at_msgids(1714471234567000002);
        info->set_at_me(true);
        info->set_is_top(i % 10 == 0);
        for (int m = 0; m < 2; ++m)
            info->add_latest_msg()->set_body(
                nestedNotice(1714471234567000000ull + static_cast<uint64_t>(2 * i + m)));
        info->add_offline_msg()->set_s_basemsgid(1714471234567000001);
    }
    result->mutable_delete_set()->add_id_list(42);
    return envelope.SerializeAsString();
}

void BM_ConvertListChangeOf500Chats(benchmark::State& state) {
    const std::string bytes = listChangeBytes(500);
    std::string text;
    for (auto _ : state) {
        if (!kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), text)) {
            state.SkipWithError("the answer did not convert");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConvertListChangeOf500Chats)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
