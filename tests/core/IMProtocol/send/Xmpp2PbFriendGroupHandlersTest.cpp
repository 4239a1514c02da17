// The friend and group families' text-to-envelope handlers, reached through
// the handler table: header parameters and their number types, the list
// answers and their element checks, the group details with their managers,
// the message scheme, and the bodies the header-only handlers never read.
#include "IMProtocol/send/Xmpp2PbFriendGroupHandlers.h"

#include "core/PbTestSupport.h"
#include "core/Xmpp2PbFamilyTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using familytest::convert;
using familytest::expectMessage;
using familytest::unsizedPacket;
using ::testing::IsEmpty;

std::string friendPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                         const std::string& body = "") {
    return unsizedPacket("friend", kind, method, params, body);
}

std::string groupPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                        const std::string& body = "") {
    return unsizedPacket("group", kind, method, params, body);
}

TEST(Xmpp2PbFriendGroupHandlersTest, ReaderTablesMatchTheSchema) {
    EXPECT_THAT(xmpp2pb_friend_group_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbFriendGroupHandlersTest, RequestHeadersReadTheirNumbersAtTheirOwnWidths) {
    // "tid" is 64-bit in the whole-list request, 32-bit in the paged one, where
    // a larger number reads as the 32-bit limit.
    const auto whole = convert(
        friendPacket("R", "get_friend",
                     "uid:4294967295\r\ntid:4294967296\r\npagesize:3\r\npage:4\r\ntimestamp:4294967297\r\n"));
    ASSERT_EQ(whole.rc, kXmpp2PbOk);
    expectMessage(whole.envelope.family_friend(),
                  "method_type: GET_FRIEND_REQ get_friend_req { header { uid: 4294967295 tid: 4294967296 "
                  "pagesize: 3 page: 4 timestamp: 4294967297 } }");

    const auto paged =
        convert(friendPacket("R", "get_multi_friend", "uid:1\r\npage:2\r\npagesize:3\r\ntid:4294967296\r\n"));
    ASSERT_EQ(paged.rc, kXmpp2PbOk);
    expectMessage(paged.envelope.family_friend().get_multi_friend_req().header(),
                  "uid: 1 page: 2 pagesize: 3 tid: 4294967295");

    const auto qtype = convert(friendPacket("A", "q_type", "code:0\r\nq:12\r\nt:3\r\n"));
    ASSERT_EQ(qtype.rc, kXmpp2PbOk);
    expectMessage(qtype.envelope.family_friend().q_type_ack().header(), "code: 0 q: 12 t: 3");

    const auto group = convert(groupPacket("R", "get", "uid:1\r\ngid:2\r\ntimestamp:3\r\n"));
    ASSERT_EQ(group.rc, kXmpp2PbOk);
    expectMessage(group.envelope.family_group().get_req().header(), "uid: 1 gid: 2 timestamp: 3");

    // An unread parameter fails only under the check flag.
    EXPECT_EQ(convert(groupPacket("R", "get_list", "uid:1\r\ngid:2\r\n")).rc, kXmpp2PbHeaderCheck);
    EXPECT_EQ(convert(groupPacket("R", "get_list", "uid:1\r\ngid:2\r\n"), false).rc, kXmpp2PbOk);
}

TEST(Xmpp2PbFriendGroupHandlersTest, HeaderOnlyHandlersNeverLookAtTheBody) {
    struct Case {
        const char* command;
        const char* kind;
        const char* method;
        const char* params;
    };
    const std::vector<Case> cases = {
        {"friend", "R", "get_multi_friend", "uid:5\r\n"}, {"friend", "R", "get_friend", "uid:5\r\n"},
        {"friend", "R", "q_type", "uid:5\r\n"},           {"friend", "A", "q_type", "q:5\r\n"},
        {"group", "R", "get_list", "uid:5\r\n"},          {"group", "R", "get", "uid:5\r\n"},
        {"group", "R", "get_msg_scheme", "uid:5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.method + " " + c.kind);
        const auto plain = convert(unsizedPacket(c.command, c.kind, c.method, c.params));
        ASSERT_EQ(plain.rc, kXmpp2PbOk);
        for (const std::string& body : {std::string("<friend_set><friend imid=\"1\"/></friend_set>"),
                                        std::string("<not xml"), std::string("  ")}) {
            for (int length : {static_cast<int>(body.size()), -1}) {
                const auto r =
                    convert(unsizedPacket(c.command, c.kind, c.method, c.params, body), true, length);
                EXPECT_EQ(r.rc, kXmpp2PbOk);
                EXPECT_EQ(r.envelope.SerializeAsString(), plain.envelope.SerializeAsString());
            }
        }
    }
}

TEST(Xmpp2PbFriendGroupHandlersTest, TheTwoFriendRecordsKeepTheirOwnNumbering) {
    const std::string body =
        R"(<friend_set><friend imid="7" team="2" validated="1" monicker="m"/></friend_set>)";
    const auto multi = convert(friendPacket("A", "get_multi_friend", "code:0\r\ntid:9\r\n", body));
    ASSERT_EQ(multi.rc, kXmpp2PbOk);
    expectMessage(multi.envelope.family_friend().get_multi_friend_ack(),
                  R"(header { code: 0 tid: 9 } friend_set { imid: 7 team: 2 validated: 1 monicker: "m" })");
    const auto whole = convert(friendPacket("A", "get_friend", "code:0\r\n", body));
    ASSERT_EQ(whole.rc, kXmpp2PbOk);
    expectMessage(whole.envelope.family_friend().get_friend_ack(),
                  R"(header { code: 0 } friend_set { imid: 7 validated: 1 monicker: "m" team: 2 })");

    // Same values, different wire: team is field 2 in one record, 4 in the other.
    EXPECT_EQ(kotest::toHex(
                  multi.envelope.family_friend().get_multi_friend_ack().friend_set(0).SerializeAsString()),
              "0D 07 00 00 00 10 02 18 01 22 01 6D");
    EXPECT_EQ(
        kotest::toHex(whole.envelope.family_friend().get_friend_ack().friend_set(0).SerializeAsString()),
        "0D 07 00 00 00 10 01 1A 01 6D 20 02");
    // A "tid" the whole-list answer does not carry.
    EXPECT_EQ(convert(friendPacket("A", "get_friend", "tid:9\r\n", body)).rc, kXmpp2PbHeaderCheck);
}

TEST(Xmpp2PbFriendGroupHandlersTest, ListAnswersAppendEveryItemOfEveryListInDocumentOrder) {
    const auto r = convert(friendPacket(
        "A", "get_multi_friend", "",
        R"(<friend_set><friend imid="1"/><friend imid="2"/></friend_set><other a="1"><x/></other>)"
        R"(<friend_set><friend imid="3"/><friend/></friend_set>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(r.envelope.family_friend(),
                  "method_type: GET_MULTI_FRIEND_ACK get_multi_friend_ack { friend_set { imid: 1 } "
                  "friend_set { imid: 2 } friend_set { imid: 3 } friend_set { } }");

    // Lists without items create nothing.
    const auto empty =
        convert(friendPacket("A", "get_multi_friend", "", "<friend_set/><friend_set></friend_set>"));
    ASSERT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_FALSE(empty.envelope.family_friend().has_get_multi_friend_ack());

    const auto groups = convert(groupPacket(
        "A", "get_list", "code:0\r\n",
        R"(<group_set><group gid="4294967296" inner_group="1" name="n" owner="2" remark="r"/></group_set>)"));
    ASSERT_EQ(groups.rc, kXmpp2PbOk);
    expectMessage(
        groups.envelope.family_group().get_list_ack(),
        R"(header { code: 0 } group_set { gid: 4294967296 inner_group: 1 name: "n" owner: 2 remark: "r" })");

    struct Case {
        const char* label;
        const char* method;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"unread item attribute", "get_multi_friend", R"(<friend_set><friend imid="1" x="2"/></friend_set>)",
         kXmpp2PbAttributeCheck},
        {"item with a child", "get_friend", R"(<friend_set><friend><x/></friend></friend_set>)",
         kXmpp2PbChildCheck},
        {"foreign element in a list", "get_friend", R"(<friend_set><friend/><group/></friend_set>)",
         kXmpp2PbChildCheck},
        {"attribute on a list", "get_multi_friend", R"(<friend_set n="1"><friend/></friend_set>)",
         kXmpp2PbAttributeCheck},
        {"items are checked before their list", "get_friend",
         R"(<friend_set n="1"><friend><x/></friend></friend_set>)", kXmpp2PbChildCheck},
        {"comments and text", "get_friend",
         R"(<friend_set><!-- c --><friend imid="1">t</friend> t</friend_set>)", kXmpp2PbOk},
        {"not well-formed", "get_friend", R"(<friend_set><friend></friend_set>)", kXmpp2PbBadXml},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(friendPacket("A", c.method, "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(friendPacket("A", c.method, "", c.body), false).rc,
                  c.rc == kXmpp2PbBadXml ? kXmpp2PbBadXml : kXmpp2PbOk);
    }
    EXPECT_EQ(convert(groupPacket("A", "get_list", "", R"(<group_set><group desc="d"/></group_set>)")).rc,
              kXmpp2PbAttributeCheck);
}

TEST(Xmpp2PbFriendGroupHandlersTest, AnswersWithoutABodyCarryTheirHeaderAlone) {
    const std::string packet =
        friendPacket("A", "get_multi_friend", "code:3\r\n", "<friend_set><friend/></friend_set>");
    const auto none = convert(packet, true, 0);
    ASSERT_EQ(none.rc, kXmpp2PbOk);
    expectMessage(none.envelope.family_friend().get_multi_friend_ack(), "header { code: 3 }");
    EXPECT_EQ(convert(packet, false, -1).rc, kXmpp2PbNegativeLength);
    EXPECT_EQ(convert(groupPacket("A", "get", "code:3\r\n", " \r\n")).rc, kXmpp2PbBadXml);

    // The header check comes last, after the body was converted.
    const auto late =
        convert(friendPacket("A", "get_friend", "page:1\r\n", "<friend_set><friend/></friend_set>"));
    EXPECT_EQ(late.rc, kXmpp2PbHeaderCheck);
    EXPECT_EQ(late.envelope.family_friend().get_friend_ack().friend_set_size(), 1);
}

TEST(Xmpp2PbFriendGroupHandlersTest, GroupDetailsReadTheFirstGroupWithItsManagers) {
    const std::string group =
        R"(<group gid="18446744073709551615" name="g" owner="1" head="h" bulletin="b" desc="d" friendly_level="2" )"
        R"(tag="t" class1="3" class2="4" web_visible="5" ban="6" inner_group="7" bulletin_time="8">)"
        R"(<manager_set><manager imid="10"/><manager imid="11"/></manager_set>)"
        R"(<manager_set><manager/></manager_set></group>)";
    const auto r = convert(groupPacket("A", "get", "code:0\r\ntimestamp:9\r\n",
                                       group + R"(<group gid="2" unknown="x"><foreign/></group>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(
        r.envelope.family_group().get_ack(),
        R"(header { code: 0 timestamp: 9 } group { gid: 18446744073709551615 name: "g" owner: 1 head: "h" )"
        R"(bulletin: "b" desc: "d" friendly_level: 2 tag: "t" class1: 3 class2: 4 web_visible: 5 )"
        R"(manager_set { imid: 10 } manager_set { imid: 11 } manager_set { } ban: 6 inner_group: 7 )"
        R"(bulletin_time: 8 })");

    const auto bare = convert(groupPacket("A", "get", "", "<group/>"));
    ASSERT_EQ(bare.rc, kXmpp2PbOk);
    EXPECT_TRUE(bare.envelope.family_group().get_ack().has_group());

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"foreign child of a group", R"(<group><manager_set/><members/></group>)", kXmpp2PbChildCheck},
        {"manager outside a manager_set", R"(<group><manager imid="1"/></group>)", kXmpp2PbChildCheck},
        {"unread group attribute", R"(<group gid="1" remark="r"/>)", kXmpp2PbAttributeCheck},
        {"attribute on a manager_set", R"(<group><manager_set n="1"><manager/></manager_set></group>)",
         kXmpp2PbAttributeCheck},
        {"foreign element in a manager_set",
         R"(<group><manager_set><manager/><owner/></manager_set></group>)", kXmpp2PbChildCheck},
        {"unread manager attribute",
         R"(<group><manager_set><manager imid="1" name="n"/></manager_set></group>)", kXmpp2PbAttributeCheck},
        {"manager with a child", R"(<group><manager_set><manager><x/></manager></manager_set></group>)",
         kXmpp2PbChildCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(groupPacket("A", "get", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(groupPacket("A", "get", "", c.body), false).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbFriendGroupHandlersTest, MessageSchemeAnswerReadsTheFirstScheme) {
    const auto r = convert(groupPacket("A", "get_msg_scheme", "code:0\r\n",
                                       R"(<msg_scheme gid="4294967296" scheme="2"/><msg_scheme gid="1"/>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(r.envelope.family_group(),
                  "method_type: GET_MSG_SCHEME_ACK get_msg_scheme_ack { header { code: 0 } "
                  "msg_scheme { gid: 4294967296 scheme: 2 } }");
    EXPECT_EQ(convert(groupPacket("A", "get_msg_scheme", "", R"(<msg_scheme scheme="1" uid="2"/>)")).rc,
              kXmpp2PbAttributeCheck);
    EXPECT_EQ(convert(groupPacket("A", "get_msg_scheme", "", R"(<msg_scheme><x/></msg_scheme>)")).rc,
              kXmpp2PbChildCheck);
}

}  // namespace
}  // namespace kocore
