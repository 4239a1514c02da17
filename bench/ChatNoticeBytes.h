// The serialized chat-message notice the receive-path benchmarks feed: 15
// header fields, one text and one image, as the server pushes a typical chat
// message.
#pragma once

#include "IMProtocol/convert/PacketConvert.h"
#include "ztim.pb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace kobench {

inline std::string chatNoticeBytes(uint64_t msgid) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_seq_id(305419896);
    envelope.set_version("1.0");
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_NOTIFY);
    auto* notify = envelope.mutable_family_msg()->mutable_msg_notify();
    auto* h = notify->mutable_header();
    h->set_uid(1234567890);
    h->set_type(1);
    h->set_from(987654321);
    h->set_to(1234567890);
    h->set_time(1714471234567);
    h->set_subid(1);
    h->set_basemsgid(1714471234567000000);
    h->set_s_basemsgid(1714471234567000001);
    h->set_s_msgid(1714471234567000002);
    h->set_s_msgid2(1714471234567000003);
    h->set_msgid(msgid);
    h->set_from_sub(3);
    h->set_waitack(1);
    h->set_zantoid("colleague@example");
    h->set_unread_count(4);
    auto* msg = notify->mutable_msg();
    msg->add_text()->set_c(
        "Hello! Are we still on for the design review at 3pm? I moved the slides to the shared folder\n"
        "and left comments on the last two pages.");
    msg->add_text_index(0);
    auto* img = msg->add_img();
    img->set_md5("9e107d9d372bb6826bd81d3542a419d6");
    img->set_t("jpg");
    img->set_n("whiteboard.jpg");
    img->set_o_size(2483121);
    img->set_w(1280);
    img->set_h(960);
    msg->add_img_index(1);
    return envelope.SerializeAsString();
}

// The converter alone on one notice per iteration: the bare baseline of the
// receive path, and the converter's own speed.
inline void convertChatNotices(benchmark::State& state) {
    const std::string bytes = chatNoticeBytes(1714471234567000123);
    std::string text;
    for (auto _ : state) {
        if (!kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), text)) {
            state.SkipWithError("the notice did not convert");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace kobench
