// The ten family schemas besides the message family, checked from their
// compiled descriptors and from wire bytes: counts of every file as a
// transcription check (the topic file also by its exact descriptor size), the
// rules every family file keeps, the envelope field of each family, the
// enumerations that name fields of other messages, the required fields of
// the topic family, and the encodings that differ between like-named fields.
#include "core/PbSchemaSupport.h"
#include "core/PbTestSupport.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using kotest::countTree;
using kotest::fromHex;
using kotest::SchemaCounts;
using kotest::toHex;

struct FamilyFile {
    const char* file;
    const Descriptor* top;
    ZTIMProtocol::FamilyType type;
    int messages;
    int fields;
};

std::vector<FamilyFile> families() {
    return {
        {"ztim_family_timestamp.proto", FamilyTimestamp::descriptor(), ZTIMProtocol::TIMESTAMP, 6, 15},
        {"ztim_family_user.proto", FamilyUser::descriptor(), ZTIMProtocol::USER, 23, 118},
        {"ztim_family_query.proto", FamilyQuery::descriptor(), ZTIMProtocol::QUERY, 49, 225},
        {"ztim_family_friend.proto", FamilyFriend::descriptor(), ZTIMProtocol::FRIEND, 15, 40},
        {"ztim_family_group.proto", FamilyGroup::descriptor(), ZTIMProtocol::GROUP, 17, 49},
        {"ztim_family_contact.proto", FamilyContact::descriptor(), ZTIMProtocol::CONTACT, 15, 116},
        {"ztim_family_topic.proto", FamilyTopic::descriptor(), ZTIMProtocol::TOPIC, 78, 209},
        {"ztim_family_config.proto", FamilyConfig::descriptor(), ZTIMProtocol::CONFIG, 15, 42},
        {"ztim_family_cm.proto", FamilyCm::descriptor(), ZTIMProtocol::CM, 5, 12},
        {"ztim_family_conntest.proto", FamilyConntest::descriptor(), ZTIMProtocol::CONNTEST, 3, 5},
    };
}

TEST(FamilySchemasTest, EveryFileHasItsCountsAndTheFileWideRules) {
    for (const FamilyFile& family : families()) {
        SCOPED_TRACE(family.file);
        const google::protobuf::FileDescriptor* file = family.top->file();
        EXPECT_EQ(file->name(), family.file);
        EXPECT_EQ(file->package(), "");
        EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
        EXPECT_EQ(file->dependency_count(), 0);
        EXPECT_EQ(file->message_type_count(), 1);
        EXPECT_EQ(file->enum_type_count(), 0);
        google::protobuf::FileDescriptorProto proto;
        file->CopyTo(&proto);
        EXPECT_FALSE(proto.has_options());

        const SchemaCounts counts = countTree(family.top);
        EXPECT_EQ(counts.messages, family.messages);
        EXPECT_EQ(counts.fields, family.fields);

        std::set<std::string> required;
        kotest::checkSchemaRules(family.top, required);
        if (family.type == ZTIMProtocol::TOPIC) {
            EXPECT_EQ(required, (std::set<std::string>{"FamilyTopic.DeleteMemberReq.Header.uid",
                                                       "FamilyTopic.DeleteMemberReq.Header.topic_id",
                                                       "FamilyTopic.DeleteMemberReq.Member.imid"}));
        } else {
            EXPECT_TRUE(required.empty());
        }
        kotest::checkFamilyShape(family.top);
    }
}

// The serialized descriptor fixes every name, number, label and type of the
// file; its size is the one the registration adds to the pool.
TEST(FamilySchemasTest, TopicFileDescriptorHasItsExactSize) {
    google::protobuf::FileDescriptorProto proto;
    FamilyTopic::descriptor()->file()->CopyTo(&proto);
    EXPECT_EQ(proto.SerializeAsString().size(), 8348u);
}

TEST(FamilySchemasTest, EnvelopeCarriesFamilyTypeKInFieldKPlus3AndImportsInTypeOrder) {
    const Descriptor* envelope = ZTIMProtocol::descriptor();
    const google::protobuf::FileDescriptor* file = envelope->file();
    std::vector<FamilyFile> all = families();
    all.insert(all.begin() + 8, {"ztim_family_msg.proto", FamilyMsg::descriptor(), ZTIMProtocol::MSG, 0, 0});
    ASSERT_EQ(file->dependency_count(), 11);
    for (int i = 0; i < 11; ++i) {
        const FamilyFile& family = all[static_cast<std::size_t>(i)];
        SCOPED_TRACE(family.file);
        EXPECT_EQ(family.type, i + 1);
        EXPECT_EQ(file->dependency(i)->name(), family.file);
        const FieldDescriptor* field = envelope->FindFieldByNumber(family.type + 3);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->message_type(), family.top);
        EXPECT_EQ(field->name(), kotest::lowerSnake(family.top->name()));
        EXPECT_TRUE(field->is_optional());
    }
}

// Every value of the query enumerations names an account field by its name
// in lower case; the numbers are the enumeration's own.
TEST(FamilySchemasTest, QueryFieldTypesNameTheFieldsOfTheirRecords) {
    struct Case {
        const google::protobuf::EnumDescriptor* names;
        const Descriptor* record;
        int values;
        std::set<std::string> unnamedFields;
        std::set<std::string> valuesWithoutField;
    };
    const std::vector<Case> cases = {
        {FamilyUser::FieldType_descriptor(),
         FamilyUser::QueryAck::User::Account::descriptor(),
         37,
         {"sns_visible_detail"},
         {}},
        {FamilyContact::FieldType_descriptor(),
         FamilyContact::QueryAck::Contact::descriptor(),
         30,
         {"imid", "req_phone", "code", "staff_timestamp", "platform", "cli_version", "show_name", "timestamp",
          "is_ipad", "item"},
         {"HOMEPAGE", "CLI_VER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names->full_name());
        ASSERT_EQ(c.names->value_count(), c.values);
        EXPECT_EQ(c.names->value(0)->name(), "DEFAULT_FIELD_TYPE");
        std::set<std::string> named;
        std::set<std::string> withoutField;
        for (int i = 1; i < c.names->value_count(); ++i) {
            EXPECT_EQ(c.names->value(i)->number(), i);
            std::string field = c.names->value(i)->name();
            for (char& ch : field) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (c.record->FindFieldByName(field)) {
                named.insert(field);
            } else {
                withoutField.insert(c.names->value(i)->name());
            }
        }
        EXPECT_EQ(withoutField, c.valuesWithoutField);
        for (int i = 0; i < c.record->field_count(); ++i) {
            const std::string& field = c.record->field(i)->name();
            EXPECT_EQ(named.count(field) == 0, c.unnamedFields.count(field) == 1) << field;
        }
    }
    EXPECT_EQ(FamilyUser::QueryAck::User::Account::descriptor()->FindFieldByName("account_type")->number(),
              10);
    EXPECT_EQ(FamilyUser::ACCOUNT_TYPE, 36);
    EXPECT_EQ(FamilyUser::DataFieldType_descriptor()->value_count(), 8);
    EXPECT_EQ(FamilyUser::GROUP_ASSISTANT_SWITCHER, 7);
}

// The width of an id is part of the wire contract; these are the ones that
// differ between like-named fields.
static_assert(std::is_same_v<decltype(FamilyGroup::GetAck::Group().gid()), uint64_t>);
static_assert(std::is_same_v<decltype(FamilyGroup::GetReq::Header().gid()), uint32_t>);
static_assert(std::is_same_v<decltype(FamilyFriend::GetFriendReq::Header().tid()), uint64_t>);
static_assert(std::is_same_v<decltype(FamilyFriend::GetMultiFriendReq::Header().tid()), uint32_t>);
static_assert(std::is_same_v<decltype(FamilyQuery::GetDiffMsgsReq::GetDiffMsgs().end_msg_id()), uint32_t>);
static_assert(std::is_same_v<decltype(FamilyQuery::GetListChangeAck::Header().page_start()), uint32_t>);
static_assert(std::is_same_v<decltype(FamilyQuery::GetListChangeReq::Header().page_start()), uint64_t>);

template <class M>
std::unique_ptr<Message> filled(const std::function<void(M&)>& fill) {
    auto message = std::make_unique<M>();
    fill(*message);
    return message;
}

struct Encoding {
    const char* what;
    std::unique_ptr<Message> message;
    const char* hex;
};

// Each message serializes to exactly these bytes, and parsing them gives the
// same message again.
TEST(FamilySchemasTest, WireEncodingsOfLikeLookingFieldsDiffer) {
    std::vector<Encoding> cases;
    cases.push_back({"cm from is fixed32, sub_id a varint", filled<FamilyCm::TypReq::Header>([](auto& m) {
                         m.set_from(1);
                         m.set_sub_id(1);
                     }),
                     "0D 01 00 00 00 10 01"});
    cases.push_back({"group file size above 2^32",
                     filled<FamilyConfig::GetDynamicConfigAck::Config::Groupfile>(
                         [](auto& m) { m.set_max_file_size((uint64_t{1} << 32) + 5); }),
                     "10 85 80 80 80 10"});
    cases.push_back({"conntest body keeps zero bytes", filled<FamilyConntest::TUNotify>([](auto& m) {
                         m.set_binary_data(std::string("\0\1\0", 3));
                     }),
                     "12 03 00 01 00"});
    cases.push_back({"empty timestamp record still travels",
                     filled<FamilyTimestamp::UserAck>([](auto& m) { m.mutable_timestamp(); }), "12 00"});
    cases.push_back({"user query fields unpacked, in order", filled<FamilyUser::QueryReq::Query>([](auto& m) {
                         m.add_fields(FamilyUser::NICKNAME);
                         m.add_fields(FamilyUser::ZANTOID);
                     }),
                     "08 02 08 01"});
    cases.push_back({"set request with an empty account",
                     filled<FamilyUser::SetReq>([](auto& m) { m.mutable_user(); }), "12 00"});
    cases.push_back({"get_data answer entries are separate fields",
                     filled<FamilyUser::GetDataAck>([](auto& m) {
                         m.add_data()->set_name(FamilyUser::VOICE);
                         m.add_data()->set_name(FamilyUser::LATEST);
                     }),
                     "12 02 08 01 12 02 08 02"});
    cases.push_back({"offline notice with an empty header", filled<FamilyQuery>([](auto& m) {
                         m.set_method_type(FamilyQuery::OFFLINE_MSG_NOTIFY);
                         m.mutable_offline_msg_notify()->mutable_header();
                     }),
                     "08 0B 62 02 0A 00"});
    cases.push_back({"three at ids as three fields 14",
                     filled<FamilyQuery::GetLatestContactsAck::Contact>([](auto& m) {
                         m.add_at_msgids(1);
                         m.add_at_msgids(2);
                         m.add_at_msgids(3);
                     }),
                     "70 01 70 02 70 03"});
    cases.push_back({"sint32 -1 is zigzag 1",
                     filled<FamilyQuery::GetDiffMsgsAck::Header>([](auto& m) { m.set_type(-1); }), "18 01"});
    cases.push_back({"int32 -1 takes ten bytes",
                     filled<FamilyQuery::GetOpListAck::Op>([](auto& m) { m.set_type(-1); }),
                     "A0 01 FF FF FF FF FF FF FF FF FF 01"});
    cases.push_back({"empty result set",
                     filled<FamilyQuery::GetListChangeAck>([](auto& m) { m.mutable_result_set(); }),
                     "12 00"});
    cases.push_back({"two managers between fields 11 and 13", filled<FamilyGroup::GetAck::Group>([](auto& m) {
                         m.set_ban(1);
                         m.add_manager_set()->set_imid(7);
                         m.set_web_visible(1);
                         m.add_manager_set()->set_imid(8);
                     }),
                     "58 01 62 02 08 07 62 02 08 08 68 01"});
    cases.push_back({"friend family with only its method", filled<ZTIMProtocol>([](auto& m) {
                         m.set_family_type(ZTIMProtocol::FRIEND);
                         m.mutable_family_friend()->set_method_type(FamilyFriend::GET_FRIEND_REQ);
                     }),
                     "08 04 3A 02 08 03"});
    cases.push_back({"contact fields, DEFAULT included", filled<FamilyContact::QueryReq::Query>([](auto& m) {
                         m.add_fields(FamilyContact::NICKNAME);
                         m.add_fields(FamilyContact::DEFAULT_FIELD_TYPE);
                         m.add_fields(FamilyContact::HEAD);
                     }),
                     "08 04 08 00 08 05"});
    cases.push_back({"contact notice with an empty header", filled<FamilyContact>([](auto& m) {
                         m.set_method_type(FamilyContact::CONTACT_NOTIFY);
                         m.mutable_contact_notify()->mutable_header();
                     }),
                     "08 03 22 02 0A 00"});
    cases.push_back({"contact code -1 takes ten bytes",
                     filled<FamilyContact::QueryAck::Contact>([](auto& m) { m.set_code(-1); }),
                     "18 FF FF FF FF FF FF FF FF FF 01"});
    cases.push_back({"topic ids and timestamps unpacked in the header",
                     filled<FamilyTopic::BatchGetReq::Header>([](auto& m) {
                         m.add_topic_ids(1);
                         m.add_topic_ids(2);
                         m.add_timestamp(3);
                     }),
                     "08 01 08 02 10 03"});
    cases.push_back({"topic members are fixed32, one tag each",
                     filled<FamilyTopic::BatchGetMembersAck::Topic>([](auto& m) {
                         m.add_members(1);
                         m.add_members(2);
                     }),
                     "25 01 00 00 00 25 02 00 00 00"});
    cases.push_back({"manager ids of a member deletion notice are varints",
                     filled<FamilyTopic::DeleteMemberNotify::DeleteMember>([](auto& m) {
                         m.set_manager(1);
                         m.set_manager_lid(2);
                     }),
                     "10 01 18 02"});

    for (const Encoding& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.message->SerializeAsString();
        EXPECT_EQ(toHex(bytes), c.hex);
        std::unique_ptr<Message> back(c.message->New());
        ASSERT_TRUE(back->ParseFromString(fromHex(c.hex)));
        EXPECT_EQ(back->SerializeAsString(), bytes);
        EXPECT_EQ(back->DebugString(), c.message->DebugString());
    }
}

TEST(FamilySchemasTest, AccountWithOnlyFieldThirtySevenLeavesTheOthersUnset) {
    FamilyUser::QueryAck::User::Account account;
    ASSERT_TRUE(account.ParseFromString(fromHex("A8 02 05")));
    std::vector<const FieldDescriptor*> set;
    account.GetReflection()->ListFields(account, &set);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0]->name(), "zantoer_info");
    EXPECT_EQ(account.zantoer_info(), 5u);
}

// Only the member deletion request can be incomplete: a header without uid or
// topic_id, or a member without imid. Parsing with the library's check
// refuses such bytes; parsing without it keeps them.
TEST(FamilySchemasTest, TopicRequiredFieldsDecideCompleteness) {
    struct Case {
        const char* what;
        std::function<void(FamilyTopic::DeleteMemberReq&)> fill;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"no header", [](auto& m) { m.add_delete_member()->set_imid(1); }, true},
        {"full header",
         [](auto& m) {
             m.mutable_header()->set_uid(1);
             m.mutable_header()->set_topic_id(2);
         },
         true},
        {"header without uid", [](auto& m) { m.mutable_header()->set_topic_id(2); }, false},
        {"header without topic_id", [](auto& m) { m.mutable_header()->set_uid(1); }, false},
        {"member without imid", [](auto& m) { m.add_delete_member(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZTIMProtocol envelope;
        envelope.set_family_type(ZTIMProtocol::TOPIC);
        envelope.mutable_family_topic()->set_method_type(FamilyTopic::DELETE_MEMBER_REQ);
        c.fill(*envelope.mutable_family_topic()->mutable_delete_member_req());
        EXPECT_EQ(envelope.family_topic().delete_member_req().IsInitialized(), c.complete);
        EXPECT_EQ(envelope.IsInitialized(), c.complete);

        const std::string bytes = envelope.SerializePartialAsString();
        ZTIMProtocol parsed;
        EXPECT_EQ(parsed.ParseFromString(bytes), c.complete);
        ZTIMProtocol partial;
        ASSERT_TRUE(partial.ParsePartialFromString(bytes));
        EXPECT_EQ(partial.SerializePartialAsString(), bytes);
    }
}

// Creates every sub-message below `m` (one element of each repeated one),
// except the member deletion request.
void fillEverySubMessage(Message* m) {
    const Descriptor* d = m->GetDescriptor();
    const google::protobuf::Reflection* r = m->GetReflection();
    for (int i = 0; i < d->field_count(); ++i) {
        const FieldDescriptor* f = d->field(i);
        if (!f->message_type() || f->message_type() == FamilyTopic::DeleteMemberReq::descriptor()) continue;
        fillEverySubMessage(f->is_repeated() ? r->AddMessage(m, f) : r->MutableMessage(m, f));
    }
}

// Every other message of every family is complete whatever it holds; one
// empty member deletion header anywhere makes the envelope incomplete.
TEST(FamilySchemasTest, EveryOtherMessageIsCompleteWhenEmpty) {
    ZTIMProtocol envelope;
    fillEverySubMessage(&envelope);
    EXPECT_TRUE(envelope.family_topic().has_batch_get_msg_scheme_ack());
    EXPECT_TRUE(envelope.IsInitialized());
    envelope.mutable_family_topic()->mutable_delete_member_req()->mutable_header();
    EXPECT_FALSE(envelope.IsInitialized());
}

}  // namespace
