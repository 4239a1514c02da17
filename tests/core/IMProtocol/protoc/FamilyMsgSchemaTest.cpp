// The message family's schema checked from its compiled descriptors: the
// exact size of the file descriptor (which fixes every name, number, type and
// the declaration order), the file-wide rules, the counts of each body tree,
// the complete list of differences between the three trees, and the
// encodings that differ on the wire between fields of the same name.
#include "core/PbSchemaSupport.h"
#include "core/PbTestSupport.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using kotest::countTree;
using kotest::SchemaCounts;
using kotest::toHex;

TEST(FamilyMsgSchemaTest, FileDescriptorHasTheTranscribedSizeAndCounts) {
    const google::protobuf::FileDescriptor* file = FamilyMsg::descriptor()->file();
    EXPECT_EQ(file->name(), "ztim_family_msg.proto");
    EXPECT_EQ(file->package(), "");
    EXPECT_EQ(file->dependency_count(), 0);
    EXPECT_EQ(file->message_type_count(), 1);
    EXPECT_EQ(file->enum_type_count(), 0);
    google::protobuf::FileDescriptorProto proto;
    file->CopyTo(&proto);
    EXPECT_EQ(proto.SerializeAsString().size(), 40608u);

    const SchemaCounts all = countTree(FamilyMsg::descriptor());
    EXPECT_EQ(all.messages, 286);
    EXPECT_EQ(all.fields, 1470);
    EXPECT_EQ(FamilyMsg::MethodType_descriptor()->value_count(), 12);
}

TEST(FamilyMsgSchemaTest, EveryTreeAndHeaderHasItsCounts) {
    struct Case {
        const Descriptor* d;
        int messages, fields;
    };
    const std::vector<Case> cases = {
        {FamilyMsg::MsgRequestReq::Msg::descriptor(), 85, 434},
        {FamilyMsg::MsgSyncNotify::Msg::descriptor(), 86, 440},
        {FamilyMsg::MsgNotify::Msg::descriptor(), 86, 440},
        {FamilyMsg::MsgRequestReq::Header::descriptor(), 1, 24},
        {FamilyMsg::MsgSyncNotify::Header::descriptor(), 1, 30},
        {FamilyMsg::MsgNotify::Header::descriptor(), 1, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d->full_name());
        const SchemaCounts n = countTree(c.d);
        EXPECT_EQ(n.messages, c.messages);
        EXPECT_EQ(n.fields, c.fields);
    }
}

TEST(FamilyMsgSchemaTest, FileWideRulesHoldEverywhere) {
    std::set<std::string> required;
    kotest::checkSchemaRules(FamilyMsg::descriptor(), required);
    EXPECT_TRUE(required.empty());
    kotest::checkFamilyShape(FamilyMsg::descriptor());
}

// The tree flattened into path -> signature: for a message its place among
// its siblings, for a field its number, label, type and (relative) type name.
using Flat = std::map<std::string, std::string>;

void flatten(const Descriptor* d, const std::string& path, int place, const std::string& root, Flat& out) {
    out["message " + path] = "#" + std::to_string(place);
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        std::string sig = std::to_string(f->number()) + " " + (f->is_repeated() ? "repeated " : "optional ") +
                          f->type_name();
        if (f->message_type()) sig += " " + f->message_type()->full_name().substr(root.size());
        out["field " + path + "." + f->name()] = sig;
    }
    for (int i = 0; i < d->nested_type_count(); ++i)
        flatten(d->nested_type(i), path + "." + d->nested_type(i)->name(), i, root, out);
}

Flat flatTree(const Descriptor* msg) {
    Flat out;
    flatten(msg, "Msg", 0, msg->full_name(), out);
    return out;
}

// Lines "-key" (only in a), "+key" (only in b), "~key: a => b".
std::vector<std::string> diff(const Flat& a, const Flat& b) {
    std::vector<std::string> lines;
    for (const auto& [k, v] : a) {
        const auto it = b.find(k);
        if (it == b.end())
            lines.push_back("-" + k);
        else if (it->second != v)
            lines.push_back("~" + k + ": " + v + " => " + it->second);
    }
    for (const auto& [k, v] : b)
        if (!a.count(k)) lines.push_back("+" + k + " " + v);
    return lines;
}

TEST(FamilyMsgSchemaTest, TheThreeBodyTreesDifferExactlyInRiskAndNamecardHead) {
    const Flat request = flatTree(FamilyMsg::MsgRequestReq::Msg::descriptor());
    const Flat sync = flatTree(FamilyMsg::MsgSyncNotify::Msg::descriptor());
    const Flat notice = flatTree(FamilyMsg::MsgNotify::Msg::descriptor());

    const std::vector<std::string> riskOnly = {
        "+field Msg.Risk.recv_hint 1 optional string",
        "+field Msg.Risk.recv_hint_index 2 optional uint32",
        "+field Msg.Risk.send_hint 3 optional string",
        "+field Msg.Risk.send_hint_index 4 optional uint32",
        "+field Msg.risk 15 optional message .Risk",
        "+field Msg.risk_index 16 optional uint32",
        "+message Msg.Risk #7",
    };
    EXPECT_EQ(diff(request, sync), riskOnly);
    EXPECT_EQ(
        diff(sync, notice),
        std::vector<std::string>{"~field Msg.Text.Namecard.Head.t: 2 optional uint32 => 2 optional string"});
}

// Fields and their position fields: in Msg and its element messages every
// field x is followed by x_index, uint32 with the same label.
TEST(FamilyMsgSchemaTest, PositionFieldsFollowTheirFieldsWhereTheTreeHasThem) {
    const Descriptor* msg = FamilyMsg::MsgNotify::Msg::descriptor();
    std::vector<const Descriptor*> indexed = {msg};
    for (const char* name : {"Font", "Img", "Text", "Face", "Cface", "Url", "Reply", "Risk"})
        indexed.push_back(msg->FindNestedTypeByName(name));
    for (const Descriptor* d : indexed) {
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(d->name());
        ASSERT_EQ(d->field_count() % 2, 0);
        for (int i = 0; i < d->field_count(); i += 2) {
            const FieldDescriptor* x = d->field(i);
            const FieldDescriptor* index = d->field(i + 1);
            EXPECT_EQ(index->name(), x->name() + "_index");
            EXPECT_EQ(index->type(), FieldDescriptor::TYPE_UINT32);
            EXPECT_EQ(index->label(), x->label());
        }
    }
}

// Wire bytes of fields whose encoding differs from a field of the same name
// elsewhere, or whose number is easy to get wrong.
struct WireCase {
    const char* label;
    std::function<std::string()> encode;
    const char* hex;
};

std::vector<WireCase> wireCases() {
    using M = FamilyMsg;
    return {
        {"AckNotifyNotify.Header from/to are fixed32",
         [] {
             M::MsgAckNotifyNotify::Header h;
             h.set_from(1);
             h.set_to(2);
             return h.SerializeAsString();
         },
         "0D 01 00 00 00 25 02 00 00 00"},
        {"ReadAckNotify.Ack from/to are varints",
         [] {
             M::MsgReadAckNotify::Ack a;
             a.set_from(1);
             a.set_to(2);
             return a.SerializeAsString();
         },
         "28 01 30 02"},
        {"AckNotifyNotify.Ack numbers s_basemsgid 2, s_msgid2 3",
         [] {
             M::MsgAckNotifyNotify::Ack a;
             a.set_s_basemsgid(5);
             a.set_s_msgid2(6);
             return a.SerializeAsString();
         },
         "10 05 18 06"},
        {"Namecard.Head.t is a varint in the request tree",
         [] {
             M::MsgRequestReq::Msg::Text::Namecard::Head h;
             h.set_t(7);
             return h.SerializeAsString();
         },
         "10 07"},
        {"Namecard.Head.t is a varint in the sync notice tree",
         [] {
             M::MsgSyncNotify::Msg::Text::Namecard::Head h;
             h.set_t(7);
             return h.SerializeAsString();
         },
         "10 07"},
        {"Namecard.Head.t is length-delimited in the notice tree",
         [] {
             M::MsgNotify::Msg::Text::Namecard::Head h;
             h.set_t("7");
             return h.SerializeAsString();
         },
         "12 01 37"},
        {"at_all is an empty field 47",
         [] {
             M::MsgRequestReq::Msg::Text t;
             t.mutable_at_all();
             return t.SerializeAsString();
         },
         "FA 02 00"},
        {"header uid and at_uids are fixed32, unpacked",
         [] {
             M::MsgRequestReq::Header h;
             h.set_uid(1);
             h.add_at_uids(2);
             h.add_at_uids(3);
             return h.SerializeAsString();
         },
         "0D 01 00 00 00 95 01 02 00 00 00 95 01 03 00 00 00"},
        {"flag is field 20 in a request",
         [] {
             M::MsgRequestReq::Header h;
             h.set_flag(1);
             return h.SerializeAsString();
         },
         "A0 01 01"},
        {"flag is field 25 in a sync notice",
         [] {
             M::MsgSyncNotify::Header h;
             h.set_flag(1);
             return h.SerializeAsString();
         },
         "C8 01 01"},
        {"flag is field 21 in a notice",
         [] {
             M::MsgNotify::Header h;
             h.set_flag(1);
             return h.SerializeAsString();
         },
         "A8 01 01"},
        {"Msg.Img.o_size takes 64-bit values",
         [] {
             M::MsgRequestReq::Msg::Img i;
             i.set_o_size(4294967296ull);
             return i.SerializeAsString();
         },
         "78 80 80 80 80 10"},
        {"a withdrawal notice rides in wrapper field 12",
         [] {
             ZTIMProtocol e;
             e.set_family_type(ZTIMProtocol::MSG);
             e.mutable_family_msg()->set_method_type(M::MSG_CANCEL_NOTIFY);
             e.mutable_family_msg()
                 ->mutable_msg_cancel_notify()
                 ->add_msg_cancel()
                 ->add_canceled_msg()
                 ->set_body(std::string("\x01", 1));
             return e.SerializeAsString();
         },
         "08 09 62 0B 08 0B 62 07 12 05 2A 03 0A 01 01"},
    };
}

TEST(FamilyMsgSchemaTest, WireSensitiveEncodings) {
    for (const WireCase& c : wireCases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(toHex(c.encode()), c.hex);
    }
}

}  // namespace
