// The query family's text-to-envelope handlers, reached through the handler
// table: the opening of every key, value conversions and their encodings,
// opaque bodies, the lists with their checks, the list change answer with its
// nested latest messages and fixed group order; and, end to end, a user and a
// query request framed through the socket link to the loopback IM server.
#include "IMProtocol/send/Xmpp2PbQueryHandlers.h"

#include "IMProtocol/send/Xml2Pb.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "core/Xmpp2PbFamilyTestKit.h"
#include "core/Xmpp2PbLinkTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using namespace familytest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string queryPacket(const std::string& kind, const std::string& method, const std::string& params = "",
                        const std::string& body = "") {
    return packet("query", kind, method, params, body);
}

const FamilyQuery& queryOf(const Converted& r) {
    return r.envelope.family_query();
}

TEST(Xmpp2PbQueryHandlersTest, ReaderTablesMatchTheSchema) {
    EXPECT_THAT(xmpp2pb_query_reader_problems(), IsEmpty());
}

TEST(Xmpp2PbQueryHandlersTest, EveryKeyOpensTheEnvelopeWithItsMethod) {
    struct Case {
        const char* kind;
        const char* method;
        FamilyQuery::MethodType type;
        bool opaque;
    };
    const std::vector<Case> cases = {
        {"R", "get_latest_contacts", FamilyQuery::GET_LATEST_CONTACTS_REQ, false},
        {"A", "get_latest_contacts", FamilyQuery::GET_LATEST_CONTACTS_ACK, false},
        {"R", "get_offline_msg", FamilyQuery::GET_OFFLINE_MSG_REQ, false},
        {"A", "get_offline_msg", FamilyQuery::GET_OFFLINE_MSG_ACK, true},
        {"R", "offline_msg_count", FamilyQuery::OFFLINE_MSG_COUNT_REQ, false},
        {"A", "offline_msg_count", FamilyQuery::OFFLINE_MSG_COUNT_ACK, false},
        {"R", "get_diff_msgs", FamilyQuery::GET_DIFF_MSGS_REQ, false},
        {"A", "get_diff_msgs", FamilyQuery::GET_DIFF_MSGS_ACK, true},
        {"R", "get_last_messages", FamilyQuery::GET_LAST_MESSAGES_REQ, false},
        {"A", "get_last_messages", FamilyQuery::GET_LAST_MESSAGES_ACK, true},
        {"N", "offline_msg_notify", FamilyQuery::OFFLINE_MSG_NOTIFY, false},
        {"R", "get_list_change", FamilyQuery::GET_LIST_CHANGE_REQ, false},
        {"A", "get_list_change", FamilyQuery::GET_LIST_CHANGE_ACK, false},
        {"R", "batch_get_diff_msgs", FamilyQuery::BATCH_GET_DIFF_MSGS_REQ, false},
        {"A", "batch_get_diff_msgs", FamilyQuery::BATCH_GET_DIFF_MSGS_ACK, false},
        {"R", "get_op_list", FamilyQuery::GET_OP_LIST_REQ, false},
        {"A", "get_op_list", FamilyQuery::GET_OP_LIST_ACK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + std::string(" ") + c.kind);
        const Converted r = convert(queryPacket(c.kind, c.method, "retry_id:x\r\ncontent-length:0\r\n"));
        EXPECT_EQ(r.rc, kXmpp2PbOk);
        EXPECT_EQ(r.envelope.family_type(), ZTIMProtocol::QUERY);
        EXPECT_EQ(r.envelope.retry_id(), "x");
        EXPECT_EQ(queryOf(r).method_type(), c.type);
        // Nothing but the method type, except the empty opaque body's message.
        EXPECT_EQ(queryOf(r).ByteSizeLong(), c.opaque ? 6u : 2u);
        EXPECT_EQ(convert(queryPacket(c.kind, c.method, "nosuch:1\r\n")).rc, kXmpp2PbHeaderCheck);
        EXPECT_EQ(convert(queryPacket(c.kind, c.method, "nosuch:1\r\n"), false).rc, kXmpp2PbOk);
    }
}

TEST(Xmpp2PbQueryHandlersTest, TheOfflineNoticeCarriesItsMethodTypeAlone) {
    const Converted r = convert(queryPacket("N", "offline_msg_notify", "retry:1\r\n", "<anything/>"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    EXPECT_FALSE(queryOf(r).has_offline_msg_notify());
    EXPECT_EQ(wireHex(queryOf(r)), "08 0B");
}

TEST(Xmpp2PbQueryHandlersTest, HeaderValuesKeepTheirWireTypes) {
    const Converted contacts =
        convert(queryPacket("R", "get_latest_contacts", "datas:a,b\r\nuid:4294967295\r\ncount:20\r\n"));
    ASSERT_EQ(contacts.rc, kXmpp2PbOk);
    EXPECT_EQ(wireHex(queryOf(contacts).get_latest_contacts_req().header()),
              "0A 03 61 2C 62 15 FF FF FF FF 18 14");
    const Converted offline =
        convert(queryPacket("R", "get_offline_msg", "uid:4294967295\r\nstart_id:8589934592\r\n"));
    ASSERT_EQ(offline.rc, kXmpp2PbOk);
    expectMessage(queryOf(offline).get_offline_msg_req(), "header { uid: 4294967295 start_id: 8589934592 }");

    // The sint32 type takes the unsigned text's 32 bits: -1, zigzag 1.
    const Converted diff = convert(queryPacket("A", "get_diff_msgs", "type:4294967295\r\nbind:True\r\n"));
    ASSERT_EQ(diff.rc, kXmpp2PbOk);
    EXPECT_EQ(queryOf(diff).get_diff_msgs_ack().header().type(), -1);
    EXPECT_EQ(wireHex(queryOf(diff).get_diff_msgs_ack().header()), "10 01 18 01");

    // The list change request's page start is 64-bit; the answer's is 32-bit.
    const Converted change =
        convert(queryPacket("R", "get_list_change", "page_start:4294967296\r\nuid:1\r\nclear_offline:1\r\n"));
    EXPECT_EQ(queryOf(change).get_list_change_req().header().page_start(), 4294967296ull);
    const Converted changeAck = convert(queryPacket("A", "get_list_change", "page_start:4294967296\r\n"));
    EXPECT_EQ(queryOf(changeAck).get_list_change_ack().header().page_start(),
              string_to_value<uint32_t>("4294967296"));
}

// binary_data of the answer message `field` of the family; null when absent.
const std::string* binaryData(const FamilyQuery& family, const std::string& field) {
    const auto* answerField = FamilyQuery::descriptor()->FindFieldByName(field);
    const auto* reflection = family.GetReflection();
    if (!answerField || !reflection->HasField(family, answerField)) return nullptr;
    const google::protobuf::Message& answer = reflection->GetMessage(family, answerField);
    const auto* data = answer.GetDescriptor()->FindFieldByName("binary_data");
    if (!answer.GetReflection()->HasField(answer, data)) return nullptr;
    return &answer.GetReflection()->GetStringReference(answer, data, nullptr);
}

TEST(Xmpp2PbQueryHandlersTest, OpaqueAnswersKeepEveryByte) {
    const std::string bytes("<a>\x00\x01\x00", 6);
    for (const std::string method : {"get_offline_msg", "get_diff_msgs", "get_last_messages"}) {
        SCOPED_TRACE(method);
        const Converted full = convert(queryPacket("A", method, "code:0\r\n", bytes));
        ASSERT_EQ(full.rc, kXmpp2PbOk);
        const std::string* data = binaryData(queryOf(full), method + "_ack");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*data, bytes);

        const Converted empty = convert(queryPacket("A", method, "code:0\r\n"));
        ASSERT_EQ(empty.rc, kXmpp2PbOk);
        data = binaryData(queryOf(empty), method + "_ack");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*data, "");

        EXPECT_EQ(convert(queryPacket("A", method, "", "x"), false, -1).rc, kXmpp2PbNegativeLength);
    }
}

TEST(Xmpp2PbQueryHandlersTest, ListElementsAppendTheirItemsInDocumentOrder) {
    const Converted r =
        convert(queryPacket("A", "get_latest_contacts", "code:0\r\n", dataFile("query_latest_contacts.xml")));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(queryOf(r).get_latest_contacts_ack(),
                  "header { code: 0 }\n" + dataFile("query_latest_contacts.ack.txtpb"));
    // An id list is one attribute for the check, however many pieces it has.
    EXPECT_THAT(valuesOf<uint64_t>(queryOf(r).get_latest_contacts_ack().latest_contacts(0).at_msgids()),
                ElementsAre(1u, 2u));

    // A list without items creates nothing.
    EXPECT_FALSE(queryOf(convert(queryPacket("A", "get_latest_contacts", "", "<latest_contacts/>")))
                     .has_get_latest_contacts_ack());

    const Converted last =
        convert(queryPacket("R", "get_last_messages", "uid:1\r\n",
                            R"(<contacts><contact type="1" chat_id="2" last_recv="3"/></contacts>)"
                            R"(<contacts><contact chat_id="4"/></contacts>)"));
    ASSERT_EQ(last.rc, kXmpp2PbOk);
    expectMessage(queryOf(last).get_last_messages_req(),
                  "header { uid: 1 } contacts { type: 1 chat_id: 2 last_recv: 3 } contacts { chat_id: 4 }");

    const Converted ops = convert(queryPacket(
        "A", "get_op_list", "list_type:1\r\ncode:2\r\n",
        R"(<op_set><op op_time="1" money_id="m" unread_count="-1" type="-2"/><op sender_name="s"/></op_set>)"));
    ASSERT_EQ(ops.rc, kXmpp2PbOk);
    expectMessage(queryOf(ops).get_op_list_ack(), R"(header { list_type: 1 code: 2 }
        op_set { op_time: 1 money_id: "m" unread_count: -1 type: -2 } op_set { sender_name: "s" })");
    FamilyQuery::GetOpListAck::Op minusOne;
    minusOne.set_unread_count(-1);
    EXPECT_EQ(wireHex(minusOne), "98 01 FF FF FF FF FF FF FF FF FF 01");
}

TEST(Xmpp2PbQueryHandlersTest, ListChecksRefuseWhatTheyDoNotConvert) {
    struct Case {
        const char* label;
        const char* method;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"unread item attribute", "get_latest_contacts",
         R"(<latest_contacts><contact x="1"/></latest_contacts>)", kXmpp2PbAttributeCheck},
        {"foreign item", "batch_get_diff_msgs", "<contact_set><contact/><foo/></contact_set>",
         kXmpp2PbChildCheck},
        {"list attribute", "get_last_messages", R"(<contacts n="1"><contact/></contacts>)",
         kXmpp2PbAttributeCheck},
        {"child of an item", "get_op_list", "<op_set><op><x/></op></op_set>", kXmpp2PbChildCheck},
        {"child of the diff request", "get_diff_msgs", "<get_diff_msgs><x/></get_diff_msgs>",
         kXmpp2PbChildCheck},
        {"unread diff request attribute", "get_diff_msgs", R"(<get_diff_msgs x="1"/>)",
         kXmpp2PbAttributeCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string kind =
            std::string(c.method) == "get_latest_contacts" || std::string(c.method) == "get_op_list" ? "A"
                                                                                                     : "R";
        EXPECT_EQ(convert(queryPacket(kind, c.method, "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(queryPacket(kind, c.method, "", c.body), false).rc, kXmpp2PbOk);
    }
    // The header check follows the body: an unknown parameter fails after it
    // converted, the transport parameters never do.
    const Converted late = convert(queryPacket("R", "get_last_messages", "nosuch:1\r\ncontent-type:x\r\n",
                                               "<contacts><contact chat_id=\"4\"/></contacts>"));
    EXPECT_EQ(late.rc, kXmpp2PbHeaderCheck);
    EXPECT_EQ(queryOf(late).get_last_messages_req().contacts_size(), 1);
    EXPECT_EQ(convert(queryPacket("R", "get_last_messages", "", "<contacts"), false).rc, kXmpp2PbBadXml);
}

TEST(Xmpp2PbQueryHandlersTest, DiffRequestReadsOnlyTheFirstElement) {
    const Converted r = convert(queryPacket(
        "R", "get_diff_msgs", "uid:1\r\n",
        R"(<get_diff_msgs type="1" chat_id="2" start_msg_id="3" end_msg_id="4" start_s_basemsgid="5")"
        R"( end_s_basemsgid="6" page_size="7" bind_key="k" bind_device_id="d"/><get_diff_msgs type="9"/>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(queryOf(r).get_diff_msgs_req(), R"(header { uid: 1 } get_diff_msgs { type: 1 chat_id: 2
        start_msg_id: 3 end_msg_id: 4 start_s_basemsgid: 5 end_s_basemsgid: 6 page_size: 7 bind_key: "k"
        bind_device_id: "d" })");
    const Converted empty =
        convert(queryPacket("R", "get_diff_msgs", "", R"(<get_diff_msgs/><get_diff_msgs type="9"/>)"));
    ASSERT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_TRUE(queryOf(empty).get_diff_msgs_req().has_get_diff_msgs());
    EXPECT_FALSE(queryOf(empty).get_diff_msgs_req().get_diff_msgs().has_type());
}

TEST(Xmpp2PbQueryHandlersTest, BatchAnswersKeepMessageBodiesAsWritten) {
    const Converted r = convert(
        queryPacket("A", "batch_get_diff_msgs", "code:0\r\nbind:false\r\nis_forward:1\r\n",
                    R"(<contact_set><contact chat_type="4294967295" chat_id="2" result="0">)"
                    R"(<msgs body="PG1zZz4="/><msgs body="&lt;msg/&gt;"/><msgs/></contact></contact_set>)"));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    expectMessage(queryOf(r).batch_get_diff_msgs_ack(), R"(header { code: 0 bind: false is_forward: 1 }
        contact_set { chat_type: -1 chat_id: 2 result: 0
                      msgs { body: "PG1zZz4=" } msgs { body: "<msg/>" } msgs {} })");
    EXPECT_EQ(convert(queryPacket("A", "batch_get_diff_msgs", "",
                                  "<contact_set><contact><msgs/><msgs/><x/></contact></contact_set>"))
                  .rc,
              kXmpp2PbChildCheck);
    EXPECT_EQ(convert(queryPacket("A", "batch_get_diff_msgs", "",
                                  R"(<contact_set><contact><msgs body="" x="1"/></contact></contact_set>)"))
                  .rc,
              kXmpp2PbAttributeCheck);

    const Converted request = convert(queryPacket(
        "R", "batch_get_diff_msgs", "uid:1\r\nbind_key:k\r\ntotal_msg_count:3\r\n",
        R"(<contact_set><contact chat_type="1" stop_s_msgid2="4294967295" limit_count="5"/></contact_set>)"));
    ASSERT_EQ(request.rc, kXmpp2PbOk);
    expectMessage(queryOf(request).batch_get_diff_msgs_req(),
                  R"(header { uid: 1 bind_key: "k" total_msg_count: 3 }
        contact_set { chat_type: 1 stop_s_msgid2: 4294967295 limit_count: 5 })");
}

// A message notice in text, as a list change answer carries it.
std::string nestedNotice() {
    return packet("msg", "N", "msg_notify", "uid:1\r\nfrom:2\r\n", R"(<msg><text c="hi"/></msg>)");
}

std::string listChangeBody(const std::string& latest) {
    std::string body = dataFile("query_list_change.xml");
    const std::size_t at = body.find("@NESTED@");
    EXPECT_NE(at, std::string::npos);
    return body.replace(at, 8, latest);
}

TEST(Xmpp2PbQueryHandlersTest, GoldenListChangeConvertsEveryGroupInItsOrder) {
    const Converted r = convert(queryPacket(
        "A", "get_list_change",
        "code:0\r\nlist_type:1\r\nmode:full\r\ntimestamp:8589934592\r\npage_start:2\r\npage_size:3\r\n"
        "top_change:TRUE\r\nnext_page_start:8589934593\r\n",
        listChangeBody(base64(nestedNotice()))));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    FamilyQuery::GetListChangeAck ack = queryOf(r).get_list_change_ack();

    // The latest message is the notice's own envelope, flagged 01.
    std::string envelope;
    const std::string notice = nestedNotice();
    ASSERT_EQ(xml2pb(notice.data(), static_cast<int>(notice.size()), envelope, true), 0);
    auto& info = *ack.mutable_result_set()->mutable_change_set(0);
    ASSERT_EQ(info.latest_msg_size(), 2);
    EXPECT_EQ(info.latest_msg(0).body(), envelope + '\x01');
    ZTIMProtocol nested;
    ASSERT_TRUE(nested.ParseFromString(envelope));
    EXPECT_EQ(nested.family_msg().msg_notify().msg().text(0).c(), "hi");
    EXPECT_FALSE(info.latest_msg(1).has_body());
    info.mutable_latest_msg(0)->clear_body();

    expectMessage(ack, R"(header { code: 0 list_type: 1 mode: "full" timestamp: 8589934592 page_start: 2
                          page_size: 3 top_change: true next_page_start: 8589934593 })" +
                           dataFile("query_list_change.ack.txtpb"));
}

TEST(Xmpp2PbQueryHandlersTest, ListChangeNestedMessagesThatDoNotConvertStayText) {
    const std::string garbage = "not a packet";
    const std::string body = "<result_set><change_set><info id=\"1\"><latest_msg body=\"" + base64(garbage) +
                             "\"/><latest_msg body=\"\"/></info></change_set></result_set>";
    const Converted r = convert(queryPacket("A", "get_list_change", "", body));
    ASSERT_EQ(r.rc, kXmpp2PbOk);
    const auto& info = queryOf(r).get_list_change_ack().result_set().change_set(0);
    EXPECT_EQ(info.latest_msg(0).body(), garbage + '\x00');
    EXPECT_TRUE(info.latest_msg(1).has_body());
    EXPECT_EQ(info.latest_msg(1).body(), "");
}

TEST(Xmpp2PbQueryHandlersTest, ListChangeSetsAndChecks) {
    const auto ack = [](const Converted& r) { return queryOf(r).get_list_change_ack(); };
    const Converted none = convert(queryPacket("A", "get_list_change", "code:0\r\n", "<other/>"));
    ASSERT_EQ(none.rc, kXmpp2PbOk);
    EXPECT_FALSE(ack(none).has_result_set());
    const Converted empty = convert(queryPacket("A", "get_list_change", "", "<result_set/>"));
    ASSERT_EQ(empty.rc, kXmpp2PbOk);
    EXPECT_TRUE(ack(empty).has_result_set());
    EXPECT_EQ(ack(empty).result_set().ByteSizeLong(), 0u);

    const Converted sets =
        convert(queryPacket("A", "get_list_change", "",
                            "<result_set><delete_set/><unknown_set><!--c-->;3;</unknown_set></result_set>"));
    ASSERT_EQ(sets.rc, kXmpp2PbOk);
    EXPECT_TRUE(ack(sets).result_set().has_delete_set());
    EXPECT_THAT(ack(sets).result_set().delete_set().id_list(), IsEmpty());
    EXPECT_THAT(valuesOf<uint64_t>(ack(sets).result_set().unknown_set().id_list()), ElementsAre(3u));

    // A second delete set is never read: the check refuses it, without the
    // check the first one counts.
    const std::string twice =
        "<result_set><delete_set>5;;7</delete_set><delete_set>8</delete_set></result_set>";
    EXPECT_EQ(convert(queryPacket("A", "get_list_change", "", twice)).rc, kXmpp2PbChildCheck);
    const Converted unchecked = convert(queryPacket("A", "get_list_change", "", twice), false);
    ASSERT_EQ(unchecked.rc, kXmpp2PbOk);
    EXPECT_THAT(valuesOf<uint64_t>(ack(unchecked).result_set().delete_set().id_list()), ElementsAre(5u, 7u));

    struct Case {
        const char* label;
        const char* body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"foreign child of an info", "<result_set><change_set><info><foo/></info></change_set></result_set>",
         kXmpp2PbChildCheck},
        {"unread info attribute", R"(<result_set><change_set><info x="1"/></change_set></result_set>)",
         kXmpp2PbAttributeCheck},
        {"attribute of a latest message",
         R"(<result_set><change_set><info><latest_msg id="1"/></info></change_set></result_set>)",
         kXmpp2PbAttributeCheck},
        {"change set attribute", R"(<result_set><change_set a="1"/></result_set>)", kXmpp2PbAttributeCheck},
        {"delete set attribute", R"(<result_set><delete_set a="1">5</delete_set></result_set>)",
         kXmpp2PbAttributeCheck},
        {"element inside the delete set", "<result_set><delete_set><x/></delete_set></result_set>",
         kXmpp2PbChildCheck},
        {"second unknown set", "<result_set><unknown_set/><unknown_set/></result_set>", kXmpp2PbChildCheck},
        {"foreign child of the result", "<result_set><x/></result_set>", kXmpp2PbChildCheck},
        {"result attribute", R"(<result_set a="1"/>)", kXmpp2PbAttributeCheck},
        {"unread top info attribute", R"(<result_set><top_list><top_info x="1"/></top_list></result_set>)",
         kXmpp2PbAttributeCheck},
        // Groups are checked in conversion order: the change set's failure
        // shows although the top list's comes first in the document.
        {"order of the checks",
         R"(<result_set><top_list><x/></top_list><change_set><info y="1"/></change_set></result_set>)",
         kXmpp2PbAttributeCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(convert(queryPacket("A", "get_list_change", "", c.body)).rc, c.rc);
        EXPECT_EQ(convert(queryPacket("A", "get_list_change", "", c.body), false).rc, kXmpp2PbOk);
    }
}

// The send path end to end: conversion on, a user and a query request reach
// the loopback server as protocol-buffer payloads whose bytes are the
// expected envelopes; a packet that fails its handler goes as the very text.
class Xmpp2PbSessionFamiliesE2E : public ConvertedLinkTest {};

TEST_F(Xmpp2PbSessionFamiliesE2E, UserAndQueryRequestsTravelAsEnvelopes) {
    connect(R"({"enablepb": 1, "checkxml2pb": 1})");
    send(packet("user", "R", "query", "uid:77\r\n", R"(<query fields="nickname;head"/>)"));
    const auto user = nextData();
    EXPECT_EQ(user.header.nIsPb, 1u);
    ZTIMProtocol userEnvelope;
    ASSERT_TRUE(userEnvelope.ParseFromString(user.packet));
    expectMessage(userEnvelope, R"(family_type: USER seq_id: 7 version: "1.0"
        family_user { method_type: QUERY_REQ query_req { header { uid: 77 } query { fields: NICKNAME fields: HEAD } } })");

    send(packet("query", "R", "get_list_change", "uid:77\r\ntimestamp:8589934592\r\nlatest_msg_count:5\r\n"));
    const auto query = nextData();
    EXPECT_EQ(query.header.nIsPb, 1u);
    ZTIMProtocol queryEnvelope;
    ASSERT_TRUE(queryEnvelope.ParseFromString(query.packet));
    expectMessage(queryEnvelope, R"(family_type: QUERY seq_id: 7 version: "1.0"
        family_query { method_type: GET_LIST_CHANGE_REQ
                       get_list_change_req { header { uid: 77 timestamp: 8589934592 latest_msg_count: 5 } } })");

    // An unknown name fails the handler: the packet goes as it was.
    const std::string unknown = packet("user", "R", "query", "uid:77\r\n", R"(<query fields="nickname;"/>)");
    send(unknown);
    const auto text = nextData();
    EXPECT_EQ(text.header.nIsPb, 0u);
    EXPECT_EQ(text.packet, unknown);
}

}  // namespace
}  // namespace kocore
