// The timestamp and user families' text-to-envelope handlers, reached through
// the handler table: the opening of every key, the name maps and name lists,
// golden account bodies, the get_data items across wrappers, the element and
// header checks, and the opaque batch bodies.
#include "IMProtocol/send/Xmpp2PbUserHandlers.h"

#include "core/Xmpp2PbFamilyTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using namespace familytest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string userPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                       const std::string& body = "") {
    return packet("user", kind, method, params, body);
}

TEST(Xmpp2PbUserHandlersTest, ReaderTablesMatchTheSchema) {
    EXPECT_THAT(xmpp2pb_user_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbUserHandlersTest, EveryKeyOpensTheEnvelopeWithItsFamilyAndMethod) {
    struct Case {
        const char* command;
        const char* kind;
        const char* method;
        int family;
        int methodType;
    };
    const std::vector<Case> cases = {
        {"timestamp", "R", "user", ZTIMProtocol::TIMESTAMP, FamilyTimestamp::USER_REQ},
        {"timestamp", "A", "user", ZTIMProtocol::TIMESTAMP, FamilyTimestamp::USER_ACK},
        {"user", "R", "query", ZTIMProtocol::USER, FamilyUser::QUERY_REQ},
        {"user", "A", "query", ZTIMProtocol::USER, FamilyUser::QUERY_ACK},
        {"user", "R", "set", ZTIMProtocol::USER, FamilyUser::SET_REQ},
        {"user", "A", "set", ZTIMProtocol::USER, FamilyUser::SET_ACK},
        {"user", "R", "get_data", ZTIMProtocol::USER, FamilyUser::GET_DATA_REQ},
        {"user", "A", "get_data", ZTIMProtocol::USER, FamilyUser::GET_DATA_ACK},
        {"user", "N", "batch_notify", ZTIMProtocol::USER, FamilyUser::BATCH_NOTIFY},
        {"user", "R", "batch_request", ZTIMProtocol::USER, FamilyUser::BATCH_REQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.method + " " + c.kind);
        const Converted r = convert(
            packet(c.command, c.kind, c.method, "retry_id:r-1\r\nretry:2\r\ncontent-type:text/xml\r\n"));
        EXPECT_EQ(r.rc, kXmpp2PbOk);
        EXPECT_EQ(r.envelope.family_type(), c.family);
        EXPECT_EQ(r.envelope.seq_id(), 7u);
        EXPECT_EQ(r.envelope.version(), "1.0");
        EXPECT_EQ(r.envelope.retry_id(), "r-1");
        EXPECT_EQ(r.envelope.retry(), "2");
        const int method = c.family == ZTIMProtocol::TIMESTAMP
                               ? static_cast<int>(r.envelope.family_timestamp().method_type())
                               : static_cast<int>(r.envelope.family_user().method_type());
        EXPECT_EQ(method, c.methodType);
        EXPECT_EQ(convert(packet(c.command, c.kind, c.method, "unknown:1\r\n")).rc, kXmpp2PbHeaderCheck);
        EXPECT_EQ(convert(packet(c.command, c.kind, c.method, "unknown:1\r\n"), false).rc, kXmpp2PbOk);
    }
    // Only the two batch handlers create their method message without a value.
    EXPECT_EQ(wireHex(convert(userPacket("R", "set")).envelope.family_user()), "08 03");
    EXPECT_EQ(wireHex(convert(userPacket("R", "batch_request")).envelope.family_user()), "08 08 4A 02 12 00");
}

TEST(Xmpp2PbUserHandlersTest, NameMapsHoldEveryFieldNameAndDottedDataName) {
    const std::vector<std::string> fields = {"zantoid",
                                             "nickname",
                                             "personal_comment",
                                             "head",
                                             "friendly_level",
                                             "info_open_level",
                                             "name",
                                             "sex",
                                             "birthday",
                                             "email",
                                             "personal_desc",
                                             "frequency_sort",
                                             "psp_msg_count",
                                             "vitality",
                                             "wealth",
                                             "sns_visible",
                                             "key",
                                             "phone",
                                             "visible",
                                             "tmsg_policy",
                                             "push_quesk_answer_switch",
                                             "push_quesk_question_switch",
                                             "push_quesk_setbestanswer_switch",
                                             "push_velmo_goodeditor_switch",
                                             "push_space_addfriend_switch",
                                             "push_space_leavemessage_switch",
                                             "push_space_blogremark_switch",
                                             "personal_comment_bind_ipelmo_switch",
                                             "push_quesk_class1_ask_switch",
                                             "push_quesk_class2_promotion_switch",
                                             "push_quesk_class3_team_switch",
                                             "push_quesk_class4_personal_switch",
                                             "push_app_switch",
                                             "zantoer_info",
                                             "email_fixed",
                                             "account_type"};
    Xml2PbNameMap expected;
    for (std::size_t i = 0; i < fields.size(); ++i) expected.emplace(fields[i], static_cast<int>(i + 1));
    EXPECT_EQ(xmpp2pb_user_field_type_map(), expected);

    const Xml2PbNameMap data = {{"voice", 1},
                                {"latest", 2},
                                {"roaming.switcher", 3},
                                {"roaming.time", 4},
                                {"multi.online.switcher", 5},
                                {"multi.online.time", 6},
                                {"group.assistant.switcher", 7}};
    EXPECT_EQ(xmpp2pb_user_data_field_type_map(), data);
}

TEST(Xmpp2PbUserHandlersTest, NameListsMapEveryPieceInOrderAndRefuseUnknownPiecesWithoutTheCheck) {
    const Converted query =
        convert(userPacket("R", "query", "uid:1\r\n", R"(<query fields="nickname;head;nickname"/>)"));
    ASSERT_EQ(query.rc, kXmpp2PbOk);
    EXPECT_THAT(valuesOf<int>(query.envelope.family_user().query_req().query().fields()),
                ElementsAre(2, 4, 2));
    // Repeated enumerations are unpacked: one tag per element.
    const Converted two = convert(userPacket("R", "query", "", R"(<query fields="nickname;zantoid"/>)"));
    EXPECT_EQ(wireHex(two.envelope.family_user().query_req().query()), "08 02 08 01");
    // The user id of a query is fixed32.
    EXPECT_EQ(wireHex(query.envelope.family_user().query_req().header()), "0D 01 00 00 00");

    const Converted data = convert(userPacket("R", "get_data", "uid:1\r\nsubid:2\r\nplatform:3\r\n",
                                              R"(<data field="voice;roaming.switcher"/>)"));
    ASSERT_EQ(data.rc, kXmpp2PbOk);
    expectMessage(data.envelope.family_user().get_data_req(),
                  "header { uid: 1 subid: 2 platform: 3 } data { field: VOICE field: ROAMING_SWITCHER }");

    struct Case {
        const char* method;
        const char* body;
    };
    const std::vector<Case> unknown = {
        {"query", R"(<query fields="nickname;head;"/>)"}, {"query", R"(<query fields=""/>)"},
        {"query", R"(<query fields="nickname;;head"/>)"}, {"query", R"(<query fields=";nickname"/>)"},
        {"query", R"(<query fields="Nickname"/>)"},       {"get_data", R"(<data field="roaming_switcher"/>)"},
        {"get_data", R"(<data field="voice;"/>)"},
    };
    for (const Case& c : unknown) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(convert(userPacket("R", c.method, "", c.body), false).rc, kXmpp2PbUnknownName);
    }

    // A query without a list asks for nothing, and passes the check.
    const Converted bare = convert(userPacket("R", "query", "", "<query/>"));
    ASSERT_EQ(bare.rc, kXmpp2PbOk);
    EXPECT_TRUE(bare.envelope.family_user().query_req().has_query());
    EXPECT_THAT(bare.envelope.family_user().query_req().query().fields(), IsEmpty());
}

TEST(Xmpp2PbUserHandlersTest, GoldenAccountsConvertEveryAttribute) {
    const Converted answer =
        convert(userPacket("A", "query", "code:200\r\n", dataFile("user_query_ack.xml")));
    ASSERT_EQ(answer.rc, kXmpp2PbOk);
    expectMessage(answer.envelope.family_user().query_ack(),
                  "header { code: 200 }\n" + dataFile("user_query_ack.ack.txtpb"));

    const Converted set = convert(userPacket("R", "set", "uid:9\r\n", dataFile("user_set_request.xml")));
    ASSERT_EQ(set.rc, kXmpp2PbOk);
    expectMessage(set.envelope.family_user().set_req(),
                  "header { uid: 9 }\n" + dataFile("user_set_request.request.txtpb"));
}

TEST(Xmpp2PbUserHandlersTest, ElementChecksOfTheAccountBodies) {
    struct Case {
        const char* label;
        const char* kind;
        const char* method;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"query answer", "A", "query", R"(<user uid="1"><account sex="1" zantoid="z"/></user>)", kXmpp2PbOk},
        {"unread attribute of account", "A", "query", R"(<user><account sex="1" x="1"/></user>)",
         kXmpp2PbAttributeCheck},
        {"unread attribute of user", "A", "query", R"(<user uid="1" x="1"><account/></user>)",
         kXmpp2PbAttributeCheck},
        {"second child of user", "A", "query", R"(<user><account/><account/></user>)", kXmpp2PbChildCheck},
        {"child of account", "A", "query", R"(<user><account><x/></account></user>)", kXmpp2PbChildCheck},
        {"setting without account", "R", "set", "<user/>", kXmpp2PbOk},
        {"setting wrapper with an attribute", "R", "set", R"(<user uid="1"/>)", kXmpp2PbAttributeCheck},
        {"setting wrapper with a foreign child", "R", "set", "<user><x/></user>", kXmpp2PbChildCheck},
        {"timestamp with unread attribute", "A", "user", R"(<timestamp x="1"/>)", kXmpp2PbAttributeCheck},
        {"unknown top-level elements are ignored", "A", "query", "<r><x/><user/></r>", kXmpp2PbOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string command = std::string(c.method) == "user" ? "timestamp" : "user";
        EXPECT_EQ(convert(packet(command, c.kind, c.method, "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(packet(command, c.kind, c.method, "", c.body), false).rc, kXmpp2PbOk);
    }

    const Converted answer =
        convert(userPacket("A", "query", "", R"(<user uid="5"><account sex="1" zantoid="z"/></user>)"));
    expectMessage(answer.envelope.family_user().query_ack(),
                  R"(user { uid: 5 account { sex: 1 zantoid: "z" } })");
    // A setting wrapper without its account sets nothing.
    EXPECT_FALSE(convert(userPacket("R", "set", "", "<user/>")).envelope.family_user().has_set_req());

    const Converted stamps = convert(
        packet("timestamp", "A", "user", "code:0\r\n", R"(<timestamp user_query="5" topic_get_list="6"/>)"));
    ASSERT_EQ(stamps.rc, kXmpp2PbOk);
    expectMessage(stamps.envelope.family_timestamp().user_ack(),
                  "header { code: 0 } timestamp { user_query: 5 topic_get_list: 6 }");
}

TEST(Xmpp2PbUserHandlersTest, DataItemsOfEveryWrapperAppendInDocumentOrder) {
    const std::string body =
        R"(<data><field name="voice" value="on" result="0"/><field name="latest" value="v"/></data>)"
        R"(<other/><data><field name="group.assistant.switcher"/></data>)";
    const Converted r = convert(userPacket("A", "get_data", "code:0\r\n", body));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(r.envelope.family_user().get_data_ack(),
                  R"(header { code: 0 }
                     data { name: VOICE value: "on" result: "0" }
                     data { name: LATEST value: "v" }
                     data { name: GROUP_ASSISTANT_SWITCHER })");

    EXPECT_EQ(
        convert(userPacket("A", "get_data", "", R"(<data><field name="roaming_time"/></data>)"), false).rc,
        kXmpp2PbUnknownName);
    const std::string foreign = R"(<data><field name="voice"/><x/></data>)";
    EXPECT_EQ(convert(userPacket("A", "get_data", "", foreign)).rc, kXmpp2PbChildCheck);
    EXPECT_EQ(convert(userPacket("A", "get_data", "", foreign), false).rc, kXmpp2PbOk);
    EXPECT_EQ(convert(userPacket("A", "get_data", "", R"(<data n="1"><field/></data>)")).rc,
              kXmpp2PbAttributeCheck);
    EXPECT_EQ(convert(userPacket("A", "get_data", "", R"(<data><field name="voice" x="1"/></data>)")).rc,
              kXmpp2PbAttributeCheck);
}

TEST(Xmpp2PbUserHandlersTest, BodiesOutsideTheXmlRulesNeverReachTheParser) {
    // Header-only handlers never look at a body, XML or not.
    EXPECT_EQ(convert(packet("timestamp", "R", "user", "uid:1\r\n", "not <xml")).rc, kXmpp2PbOk);
    EXPECT_EQ(convert(userPacket("A", "set", "code:0\r\n", "not <xml")).rc, kXmpp2PbOk);
    // Malformed XML fails whatever the check flag; a length of 0 is no body.
    EXPECT_EQ(convert(userPacket("R", "query", "", "<query"), false).rc, kXmpp2PbBadXml);
    EXPECT_EQ(convert(userPacket("R", "query", "", "  \r\n "), false).rc, kXmpp2PbBadXml);
    EXPECT_EQ(convert(userPacket("R", "query", "", "<query"), true, 0).rc, kXmpp2PbOk);
    EXPECT_EQ(convert(userPacket("R", "query", "", "<query/>"), true, -1).rc, kXmpp2PbNegativeLength);
}

TEST(Xmpp2PbUserHandlersTest, BatchBodiesAreCopiedWholeZeroBytesIncluded) {
    const std::string bytes("\x04\x00\x00\x00\x08\x02\x10\x00", 8);
    const Converted notice = convert(userPacket("N", "batch_notify", "uid:3\r\n", bytes));
    ASSERT_EQ(notice.rc, kXmpp2PbOk);
    EXPECT_EQ(notice.envelope.family_user().batch_notify().header().uid(), 3u);
    EXPECT_EQ(notice.envelope.family_user().batch_notify().binary_data(), bytes);

    const Converted empty = convert(userPacket("R", "batch_request", "uid:3\r\n"));
    ASSERT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_TRUE(empty.envelope.family_user().batch_req().has_binary_data());
    EXPECT_EQ(empty.envelope.family_user().batch_req().binary_data(), "");

    EXPECT_EQ(convert(userPacket("R", "batch_request", "", "x"), false, -1).rc, kXmpp2PbNegativeLength);
}

}  // namespace
}  // namespace kocore
