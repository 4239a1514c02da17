// Fully populated chat messages for golden packets: every field of the
// notice, sync notice or request filled from a running counter, with the
// body's children at chosen order keys and a first text that holds line
// breaks and characters the printer escapes.
#pragma once

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <string>

namespace kotest {

// Fills every field of `message` below `depth` levels with a value derived
// from a running counter: texts "<field>-<n>", numbers n (negative for
// signed), repeated fields with two items. Index fields are left to the caller.
inline void populateMessage(google::protobuf::Message& message, int& counter, int depth = 0) {
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Descriptor& d = *message.GetDescriptor();
    const google::protobuf::Reflection& r = *message.GetReflection();
    for (int i = 0; i < d.field_count(); ++i) {
        const FieldDescriptor* f = d.field(i);
        const std::string& name = f->name();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "_index") == 0) continue;
        if (f->name() == "method_type") continue;
        const int items = f->is_repeated() ? 2 : 1;
        for (int item = 0; item < items; ++item) {
            const int n = ++counter;
            switch (f->cpp_type()) {
                case FieldDescriptor::CPPTYPE_MESSAGE:
                    if (depth < 8) {
                        populateMessage(
                            f->is_repeated() ? *r.AddMessage(&message, f) : *r.MutableMessage(&message, f),
                            counter, depth + 1);
                    }
                    break;
                case FieldDescriptor::CPPTYPE_STRING: {
                    const std::string value = name + "-" + std::to_string(n);
                    f->is_repeated() ? r.AddString(&message, f, value) : r.SetString(&message, f, value);
                    break;
                }
                case FieldDescriptor::CPPTYPE_UINT32:
                    f->is_repeated() ? r.AddUInt32(&message, f, n) : r.SetUInt32(&message, f, n);
                    break;
                case FieldDescriptor::CPPTYPE_UINT64:
                    f->is_repeated() ? r.AddUInt64(&message, f, 10000000000ull + n)
                                     : r.SetUInt64(&message, f, 10000000000ull + n);
                    break;
                case FieldDescriptor::CPPTYPE_INT32:
                    f->is_repeated() ? r.AddInt32(&message, f, -n) : r.SetInt32(&message, f, -n);
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    f->is_repeated() ? r.AddBool(&message, f, n % 2) : r.SetBool(&message, f, n % 2);
                    break;
                default:
                    break;
            }
        }
    }
}

// The message's children at chosen keys: img 1, text 3 and 0 (one each side
// of the font's 2), the rest at 4 or without an index.
template <typename Msg>
void setChatIndexes(Msg& msg) {
    msg.set_font_index(2);
    msg.add_img_index(1);
    msg.add_text_index(3);
    msg.add_text_index(0);
    msg.add_face_index(4);
    msg.add_cface_index(4);
    msg.add_url_index(4);
    msg.add_reply_index(4);
    if constexpr (requires { msg.set_risk_index(4); }) msg.set_risk_index(4);
}

template <typename Source>
inline ZTIMProtocol populatedChatEnvelope(int method, Source* (FamilyMsg::*source)()) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_seq_id(4242);
    envelope.set_version("1.0");
    envelope.set_retry_id("r-1");
    envelope.set_retry("2");
    envelope.mutable_family_msg()->set_method_type(static_cast<FamilyMsg::MethodType>(method));
    Source& s = *(envelope.mutable_family_msg()->*source)();
    int counter = 0;
    populateMessage(s, counter);
    setChatIndexes(*s.mutable_msg());
    s.mutable_msg()->mutable_text(0)->set_c("line one\nline two\t<&>\x01");
    return envelope;
}

// A message sync notice whose one message carries `text`, as the server
// pushes it.
inline ZTIMProtocol msgSyncNotice(uint32_t seq, const std::string& text) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_seq_id(seq);
    envelope.set_version("1.0");
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_SYNC_NOTIFY);
    envelope.mutable_family_msg()->mutable_msg_sync_notify()->mutable_msg()->add_text()->set_c(text);
    return envelope;
}

}  // namespace kotest
