// The envelope: its exact wire bytes, field numbers as the server expects
// them, unknown family types, and the completeness rule that decides whether
// an envelope may be sent.
#include "core/PbTestSupport.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/common.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kotest::fromHex;
using kotest::toHex;

TEST(ZTIMProtocolTest, UserEnvelopeWithEmptyFamilyEncodesAsTwoFieldsAndRoundTrips) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::USER);
    envelope.mutable_family_user();
    const std::string bytes = envelope.SerializeAsString();
    EXPECT_EQ(toHex(bytes), "08 02 2A 00");

    ZTIMProtocol back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(back.family_type(), ZTIMProtocol::USER);
    EXPECT_TRUE(back.has_family_user());
    EXPECT_FALSE(back.has_family_user() && back.family_user().has_method_type());
    EXPECT_EQ(back.SerializeAsString(), bytes);
}

TEST(ZTIMProtocolTest, RetryFieldsUseTwoByteTagsAfterTheFamilyFields) {
    ZTIMProtocol envelope;
    envelope.set_retry("2");
    envelope.set_retry_id("r1");
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_CANCEL_NOTIFY);
    envelope.mutable_family_msg()->mutable_msg_cancel_notify();
    envelope.set_seq_id(300);
    envelope.set_version("1.0");
    // family_type, seq_id, version, family_msg (method 11, field 12 empty),
    // retry_id (1000), retry (1001).
    EXPECT_EQ(toHex(envelope.SerializeAsString()),
              "08 09 10 AC 02 1A 03 31 2E 30 62 04 08 0B 62 00 C2 3E 02 72 31 CA 3E 01 32");
}

TEST(ZTIMProtocolTest, UnknownFamilyTypeReadsAsAbsentAndIsKept) {
    const std::string bytes = fromHex("08 0C 10 07");
    ZTIMProtocol envelope;
    ASSERT_TRUE(envelope.ParseFromString(bytes));
    EXPECT_FALSE(envelope.has_family_type());
    EXPECT_EQ(envelope.family_type(), ZTIMProtocol::DEFAULT);
    EXPECT_EQ(envelope.seq_id(), 7u);
    const auto* reflection = envelope.GetReflection();
    ASSERT_EQ(reflection->GetUnknownFields(envelope).field_count(), 1);
    EXPECT_EQ(reflection->GetUnknownFields(envelope).field(0).number(), 1);
    EXPECT_EQ(reflection->GetUnknownFields(envelope).field(0).varint(), 12u);
    // Written out again, the unknown value travels on.
    EXPECT_EQ(toHex(envelope.SerializeAsString()), "10 07 08 0C");
}

TEST(ZTIMProtocolTest, FieldNumbersAndFamilyTypesAreTheWireContract) {
    const google::protobuf::Descriptor* d = ZTIMProtocol::descriptor();
    struct Field {
        const char* name;
        int number;
    };
    // The family field of family type k is field k + 3.
    const std::vector<Field> fields = {{"family_type", 1},
                                       {"seq_id", 2},
                                       {"version", 3},
                                       {"family_timestamp", 1 + 3},
                                       {"family_user", 2 + 3},
                                       {"family_query", 3 + 3},
                                       {"family_friend", 4 + 3},
                                       {"family_group", 5 + 3},
                                       {"family_contact", 6 + 3},
                                       {"family_topic", 7 + 3},
                                       {"family_config", 8 + 3},
                                       {"family_msg", 9 + 3},
                                       {"family_cm", 10 + 3},
                                       {"family_conntest", 11 + 3},
                                       {"retry_id", 1000},
                                       {"retry", 1001}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        const auto* field = d->FindFieldByName(f.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->number(), f.number);
        EXPECT_TRUE(field->is_optional());
        EXPECT_FALSE(field->has_default_value());
    }
    EXPECT_EQ(d->field_count(), static_cast<int>(fields.size()));

    const std::vector<std::string> families = {"DEFAULT", "TIMESTAMP", "USER",    "QUERY",
                                               "FRIEND",  "GROUP",     "CONTACT", "TOPIC",
                                               "CONFIG",  "MSG",       "CM",      "CONNTEST"};
    const google::protobuf::EnumDescriptor* e = ZTIMProtocol::FamilyType_descriptor();
    ASSERT_EQ(e->value_count(), static_cast<int>(families.size()));
    for (int i = 0; i < e->value_count(); ++i) {
        EXPECT_EQ(e->value(i)->name(), families[i]);
        EXPECT_EQ(e->value(i)->number(), i);
    }
    EXPECT_EQ(d->file()->package(), "");
    EXPECT_EQ(d->file()->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
}

TEST(ZTIMProtocolTest, CompletenessDependsOnTheTopicFamilyAlone) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.mutable_family_msg()->mutable_msg_cancel_req()->add_msg_cancel();
    EXPECT_TRUE(envelope.IsInitialized());

    ZTIMProtocol topic;
    topic.set_family_type(ZTIMProtocol::TOPIC);
    auto* header = topic.mutable_family_topic()->mutable_delete_member_req()->mutable_header();
    header->set_topic_id(5);
    EXPECT_FALSE(topic.IsInitialized());
    header->set_uid(7);
    EXPECT_TRUE(topic.IsInitialized());
    topic.mutable_family_topic()->mutable_delete_member_req()->add_delete_member();
    EXPECT_FALSE(topic.IsInitialized());
    topic.mutable_family_topic()->mutable_delete_member_req()->mutable_delete_member(0)->set_imid(9);
    EXPECT_TRUE(topic.IsInitialized());
}

// Why the converter checks completeness itself: the library's serialization
// of an incomplete message raises its fatal error, which ends the process
// unless someone catches it (nothing on the send path does).
TEST(ZTIMProtocolTest, LibrarySerializationOfAnIncompleteEnvelopeIsAFatalError) {
    ZTIMProtocol envelope;
    envelope.mutable_family_topic()->mutable_delete_member_req()->mutable_header()->set_topic_id(1);
    std::string out;
    EXPECT_THROW(envelope.SerializeToString(&out), google::protobuf::FatalException);
}

}  // namespace
