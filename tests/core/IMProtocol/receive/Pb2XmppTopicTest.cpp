// The topic handlers of the receive path: the notice of removed members with
// one top-level element per topic, the comma-joined number lists (and an
// empty list writing nothing), the list roots written also when empty, the
// optional single elements, and the message-scheme item's attribute "id".
#include "core/Pb2XmppFamilyTestKit.h"

#include <gtest/gtest.h>

namespace kocore {
namespace {

using kotest::convertFamily;

constexpr int32_t kTopic = 7;

ZTIMProtocol topicEnvelope() {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::TOPIC);
    envelope.set_seq_id(21);
    envelope.set_version("2.0");
    return envelope;
}

TEST(Pb2XmppTopicTest, RemovedMembersNoticeWritesOneTopLevelElementPerTopic) {
    ZTIMProtocol envelope = topicEnvelope();
    auto* notice = envelope.mutable_family_topic()->mutable_delete_member_notify();
    notice->mutable_header()->set_s_basemsgid(18446744073709551615ull);
    auto* first = notice->add_delete_member_notify();
    first->set_topic_id(1);
    first->set_manager(4294967295u);
    first->set_manager_lid(3);
    first->set_manager_name("Boss");
    auto* member = first->add_member();
    member->set_imid(5);
    member->set_lid("l5");
    member->set_name("Eve");
    first->add_member();
    notice->add_delete_member_notify()->set_topic_name("Second");
    const auto out = convertFamily(envelope, kTopic, FamilyTopic::DELETE_MEMBER_NOTIFY);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.text,
              "topic 2.0 N 21\r\ncontent-length:221\r\ncontent-type:text\r\nmethod:delete_member_notify\r\n"
              "s_basemsgid:18446744073709551615\r\n\r\n"
              "<delete_member_notify topic_id=\"1\" manager=\"4294967295\" manager_lid=\"3\" "
              "manager_name=\"Boss\">\n"
              "    <member imid=\"5\" lid=\"l5\" name=\"Eve\" />\n"
              "    <member />\n"
              "</delete_member_notify>\n"
              "<delete_member_notify topic_name=\"Second\" />\n");

    const auto none = convertFamily(topicEnvelope(), kTopic, FamilyTopic::DELETE_MEMBER_NOTIFY);
    EXPECT_EQ(none.text, "topic 2.0 N 21\r\nmethod:delete_member_notify\r\n\r\n");
}

TEST(Pb2XmppTopicTest, NumberListsAreJoinedByCommasAndAnEmptyListWritesNothing) {
    ZTIMProtocol batch = topicEnvelope();
    auto* header = batch.mutable_family_topic()->mutable_batch_get_req()->mutable_header();
    header->add_topic_ids(1);
    header->add_topic_ids(2);
    header->add_topic_ids(18446744073709551615ull);
    header->set_uid(8);
    const auto out = convertFamily(batch, kTopic, FamilyTopic::BATCH_GET_REQ);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.text,
              "topic 2.0 R 21\r\nmethod:batch_get\r\ntopic_ids:1,2,18446744073709551615\r\nuid:8\r\n\r\n");

    ZTIMProtocol members = topicEnvelope();
    auto* membersHeader = members.mutable_family_topic()->mutable_batch_get_members_req()->mutable_header();
    membersHeader->add_topic_ids(77);
    membersHeader->add_timestamp(4294967295u);
    membersHeader->add_timestamp(0);
    const auto membersOut = convertFamily(members, kTopic, FamilyTopic::BATCH_GET_MEMBERS_REQ);
    EXPECT_EQ(membersOut.param("topic_ids"), "77");
    EXPECT_EQ(membersOut.param("timestamp"), "4294967295,0");

    ZTIMProtocol answer = topicEnvelope();
    auto* ack = answer.mutable_family_topic()->mutable_batch_get_members_ack();
    auto* first = ack->add_topic_members();
    first->set_topic_id(1);
    first->set_count(9);
    first->add_members(5);
    first->add_members(6);
    ack->add_topic_members()->set_topic_id(2);
    EXPECT_EQ(convertFamily(answer, kTopic, FamilyTopic::BATCH_GET_MEMBERS_ACK).body,
              "<topic_members>\n"
              "    <topic topic_id=\"1\" count=\"9\" members=\"5,6\" />\n"
              "    <topic topic_id=\"2\" />\n"
              "</topic_members>\n");

    ZTIMProtocol ids = topicEnvelope();
    auto* idsAck = ids.mutable_family_topic()->mutable_get_all_topic_ids_ack();
    idsAck->mutable_get_topic_ids();
    EXPECT_EQ(convertFamily(ids, kTopic, FamilyTopic::GET_ALL_TOPIC_IDS_ACK).body, "<get_topic_ids />\n");
    idsAck->mutable_get_topic_ids()->add_topic_ids(3);
    idsAck->mutable_get_topic_ids()->add_topic_ids(4);
    EXPECT_EQ(convertFamily(ids, kTopic, FamilyTopic::GET_ALL_TOPIC_IDS_ACK).body,
              "<get_topic_ids topic_ids=\"3,4\" />\n");
    EXPECT_TRUE(convertFamily(topicEnvelope(), kTopic, FamilyTopic::GET_ALL_TOPIC_IDS_ACK).body.empty());
}

TEST(Pb2XmppTopicTest, MessageSchemeItemsWriteTheirIdUnderItsOwnName) {
    ZTIMProtocol envelope = topicEnvelope();
    auto* ack = envelope.mutable_family_topic()->mutable_batch_get_msg_scheme_ack();
    ack->mutable_header()->set_code(200);
    auto* item = ack->add_msg_schemes();
    item->set_id(10);
    item->set_scheme(2);
    const auto out = convertFamily(envelope, kTopic, FamilyTopic::BATCH_GET_MSG_SCHEME_ACK);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.body, "<msg_schemes>\n    <topic id=\"10\" scheme=\"2\" />\n</msg_schemes>\n");
}

TEST(Pb2XmppTopicTest, ListAnswersWriteTheirRootAlsoWithoutAFamilyMessage) {
    struct Case {
        int32_t method;
        const char* body;
    };
    const Case cases[] = {
        {FamilyTopic::DELETE_MEMBER_REQ, "<delete_member />\n"},
        {FamilyTopic::CREATE_ACK, "<member_set />\n"},
        {FamilyTopic::GET_MEMBER_ACK, "<member_set />\n"},
        {FamilyTopic::GET_LATEST_TOPICS_ACK, "<topic_list />\n"},
        {FamilyTopic::BATCH_GET_ACK, "<topic_set />\n"},
        {FamilyTopic::BATCH_GET_MEMBERS_ACK, "<topic_members />\n"},
        {FamilyTopic::BATCH_GET_MSG_SCHEME_ACK, "<msg_schemes />\n"},
        // The optional single elements stay out.
        {FamilyTopic::CREATE_REQ, ""},
        {FamilyTopic::GET_ACK, ""},
        {FamilyTopic::SET_INFO_REQ, ""},
        {FamilyTopic::SET_INFO_NOTIFY_NOTIFY, ""},
        {FamilyTopic::GET_MSG_SCHEME_ACK, ""},
        {FamilyTopic::SET_MSG_SCHEME_REQ, ""},
        {FamilyTopic::PERSONAL_NOTIFY_NOTIFY, ""},
        {FamilyTopic::SERVER_MODIFY_INFO_NOTIFY, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const auto out = convertFamily(ZTIMProtocol(), kTopic, c.method);
        ASSERT_EQ(out.result, 0);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.has("content-type"), *c.body != '\0');
        // "method" is the one parameter of its own.
        EXPECT_EQ(out.header.params().size(), *c.body ? 3u : 1u);
    }
}

TEST(Pb2XmppTopicTest, CreateRequestNestsTopicInfoThenTheMemberList) {
    ZTIMProtocol envelope = topicEnvelope();
    auto* req = envelope.mutable_family_topic()->mutable_create_req();
    req->mutable_header()->set_v_code("12\r\n34");
    req->mutable_create_topic();
    EXPECT_EQ(convertFamily(envelope, kTopic, FamilyTopic::CREATE_REQ).body,
              "<create_topic>\n    <member_set />\n</create_topic>\n");

    req->mutable_create_topic()->mutable_topic_info()->set_name("Plan");
    auto* member = req->mutable_create_topic()->add_member_set();
    member->set_imid(1);
    member->set_src_id(5000000000ull);
    member->set_src_type(2);
    req->mutable_create_topic()->add_member_set();
    const auto out = convertFamily(envelope, kTopic, FamilyTopic::CREATE_REQ);
    EXPECT_EQ(out.param("v_code"), "12  34");
    EXPECT_EQ(out.body,
              "<create_topic>\n"
              "    <topic_info name=\"Plan\" />\n"
              "    <member_set>\n"
              "        <member imid=\"1\" src_id=\"5000000000\" src_type=\"2\" />\n"
              "        <member />\n"
              "    </member_set>\n"
              "</create_topic>\n");
}

TEST(Pb2XmppTopicTest, SetInfoRequestHoldsTheTopicInsideSetInfo) {
    ZTIMProtocol envelope = topicEnvelope();
    auto* setInfo = envelope.mutable_family_topic()->mutable_set_info_req()->mutable_set_info();
    setInfo->set_topic_id(9);
    setInfo->mutable_topic()->set_water_mark(0);
    EXPECT_EQ(convertFamily(envelope, kTopic, FamilyTopic::SET_INFO_REQ).body,
              "<set_info topic_id=\"9\">\n    <topic water_mark=\"0\" />\n</set_info>\n");
}

}  // namespace
}  // namespace kocore
