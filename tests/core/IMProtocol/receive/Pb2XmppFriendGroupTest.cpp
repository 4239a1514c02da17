// The friend and group handlers of the receive path: the attribute order of
// each friend record type, the group details with their managers, absent
// sub-messages and the widths of like-named fields.
#include "core/Pb2XmppFamilyTestKit.h"

#include <gtest/gtest.h>

namespace kocore {
namespace {

using kotest::convertFamily;

ZTIMProtocol friendEnvelope() {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::FRIEND);
    envelope.set_seq_id(12);
    envelope.set_version("1.0");
    return envelope;
}

ZTIMProtocol groupEnvelope() {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::GROUP);
    envelope.set_seq_id(5);
    envelope.set_version("1.0");
    return envelope;
}

template <typename Friend>
void fillFriend(Friend& f) {
    f.set_imid(7);
    f.set_team(2);
    f.set_validated(1);
    f.set_monicker("Ann & <Bob>");
}

TEST(Pb2XmppFriendGroupTest, EachFriendListWritesItsRecordsInItsOwnFieldOrder) {
    ZTIMProtocol multi = friendEnvelope();
    auto* multiAck = multi.mutable_family_friend()->mutable_get_multi_friend_ack();
    multiAck->mutable_header()->set_code(200);
    multiAck->mutable_header()->set_tid(3);
    fillFriend(*multiAck->add_friend_set());
    multiAck->add_friend_set();
    const auto multiOut = convertFamily(multi, 4, FamilyFriend::GET_MULTI_FRIEND_ACK);
    ASSERT_EQ(multiOut.result, 0);
    EXPECT_EQ(multiOut.text,
              "friend 1.0 A 12\r\ncode:200\r\ncontent-length:122\r\ncontent-type:text\r\n"
              "method:get_multi_friend\r\ntid:3\r\n\r\n"
              "<friend_set>\n"
              "    <friend imid=\"7\" team=\"2\" validated=\"1\" monicker=\"Ann &amp; &lt;Bob&gt;\" />\n"
              "    <friend />\n"
              "</friend_set>\n");

    ZTIMProtocol single = friendEnvelope();
    auto* ack = single.mutable_family_friend()->mutable_get_friend_ack();
    fillFriend(*ack->add_friend_set());
    const auto out = convertFamily(single, 4, FamilyFriend::GET_FRIEND_ACK);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.body,
              "<friend_set>\n"
              "    <friend imid=\"7\" validated=\"1\" monicker=\"Ann &amp; &lt;Bob&gt;\" team=\"2\" />\n"
              "</friend_set>\n");
    EXPECT_FALSE(out.has("tid"));
    EXPECT_FALSE(out.has("code"));
}

TEST(Pb2XmppFriendGroupTest, EmptyListsStillWriteTheirRootElement) {
    struct Case {
        int32_t family;
        int32_t method;
        const char* body;
    };
    const Case cases[] = {
        {4, FamilyFriend::GET_MULTI_FRIEND_ACK, "<friend_set />\n"},
        {4, FamilyFriend::GET_FRIEND_ACK, "<friend_set />\n"},
        {5, FamilyGroup::GET_LIST_ACK, "<group_set />\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const auto out = convertFamily(ZTIMProtocol(), c.family, c.method);
        ASSERT_EQ(out.result, 0);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.param("content-type"), "text");
        EXPECT_EQ(out.param("content-length"), std::to_string(out.body.size()));
    }
}

TEST(Pb2XmppFriendGroupTest, RequestsCarryHeaderParametersWithTheirOwnWidths) {
    ZTIMProtocol envelope = friendEnvelope();
    auto* header = envelope.mutable_family_friend()->mutable_get_friend_req()->mutable_header();
    header->set_uid(4294967295u);
    header->set_tid(5000000000ull);
    header->set_page(0);
    header->set_timestamp(18446744073709551615ull);
    const auto out = convertFamily(envelope, 4, FamilyFriend::GET_FRIEND_REQ);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.text,
              "friend 1.0 R 12\r\nmethod:get_friend\r\npage:0\r\ntid:5000000000\r\n"
              "timestamp:18446744073709551615\r\nuid:4294967295\r\n\r\n");

    ZTIMProtocol q = friendEnvelope();
    q.set_retry_id("r1");
    auto* qHeader = q.mutable_family_friend()->mutable_q_type_ack()->mutable_header();
    qHeader->set_q(9);
    qHeader->set_t(3);
    EXPECT_EQ(convertFamily(q, 4, FamilyFriend::Q_TYPE_ACK).text,
              "friend 1.0 A 12\r\nmethod:q_type\r\nq:9\r\nretry_id:r1\r\nt:3\r\n\r\n");
}

TEST(Pb2XmppFriendGroupTest, GroupDetailsSetTheirLastAttributesAfterTheManagerList) {
    ZTIMProtocol envelope = groupEnvelope();
    auto* ack = envelope.mutable_family_group()->mutable_get_ack();
    ack->mutable_header()->set_code(0);
    ack->mutable_header()->set_timestamp(99);
    auto* group = ack->mutable_group();
    group->set_gid(5000000000ull);
    group->set_name("Team");
    group->set_web_visible(1);
    group->add_manager_set()->set_imid(11);
    group->add_manager_set();
    group->set_ban(0);
    group->set_bulletin_time(1700000000);
    const auto out = convertFamily(envelope, 5, FamilyGroup::GET_ACK);
    ASSERT_EQ(out.result, 0);
    EXPECT_EQ(out.param("code"), "0");
    EXPECT_EQ(out.param("timestamp"), "99");
    EXPECT_EQ(
        out.body,
        "<group gid=\"5000000000\" name=\"Team\" web_visible=\"1\" ban=\"0\" bulletin_time=\"1700000000\">\n"
        "    <manager_set>\n"
        "        <manager imid=\"11\" />\n"
        "        <manager />\n"
        "    </manager_set>\n"
        "</group>\n");

    ZTIMProtocol bare = groupEnvelope();
    bare.mutable_family_group()->mutable_get_ack()->mutable_group()->set_gid(1);
    bare.mutable_family_group()->mutable_get_ack()->mutable_group()->set_ban(2);
    EXPECT_EQ(convertFamily(bare, 5, FamilyGroup::GET_ACK).body,
              "<group gid=\"1\" ban=\"2\">\n    <manager_set />\n</group>\n");
}

TEST(Pb2XmppFriendGroupTest, AbsentDetailsOrSchemeLeaveTheBodyEmpty) {
    ZTIMProtocol envelope = groupEnvelope();
    envelope.mutable_family_group()->mutable_get_ack()->mutable_header()->set_code(404);
    const auto details = convertFamily(envelope, 5, FamilyGroup::GET_ACK);
    ASSERT_EQ(details.result, 0);
    EXPECT_EQ(details.text, "group 1.0 A 5\r\ncode:404\r\nmethod:get\r\n\r\n");

    const auto scheme = convertFamily(groupEnvelope(), 5, FamilyGroup::GET_MSG_SCHEME_ACK);
    EXPECT_EQ(scheme.text, "group 1.0 A 5\r\nmethod:get_msg_scheme\r\n\r\n");

    ZTIMProtocol zero = groupEnvelope();
    zero.mutable_family_group()->mutable_get_msg_scheme_ack()->mutable_msg_scheme()->set_scheme(0);
    EXPECT_EQ(convertFamily(zero, 5, FamilyGroup::GET_MSG_SCHEME_ACK).body, "<msg_scheme scheme=\"0\" />\n");
}

}  // namespace
}  // namespace kocore
