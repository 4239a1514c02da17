// The query family: empty roots that still give a body, absent sub-messages
// that give none, binary answers passed on byte for byte, id lists, sint32
// values written through the unsigned conversion, and the escape-restoring
// step that only the list-change and batch-difference answers run (nested
// latest messages spanning several lines, raw message bodies).
#include "core/Pb2XmppFamilyFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kotest::familyEnvelope;
using ListChangeAck = FamilyQuery::GetListChangeAck;

std::string queryPacket(const std::string& kind, const std::string& params, const std::string& body,
                        const std::string& type = "text") {
    return kotest::expectedPacket("query 1.0 " + kind + " 7", params, body, type);
}

struct QueryFamilyCase {
    const char* label;
    ZTIMProtocol envelope;
    std::string packet;
};

void expectPackets(const std::vector<QueryFamilyCase>& cases) {
    for (const QueryFamilyCase& c : cases) {
        SCOPED_TRACE(c.label);
        const kotest::FamilyPacket out = kotest::convertFamily(c.envelope);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.text, c.packet);
    }
}

const std::string kBinary("\x05\0\0\0msg\0\r\n!", 11);

TEST(Pb2XmppQueryFamilyTest, ContactsOfflineMessagesAndDifferences) {
    expectPackets({
        {"no latest contacts: the empty root",
         familyEnvelope<FamilyQuery::GetLatestContactsAck>(ZTIMProtocol::QUERY,
                                                           FamilyQuery::GET_LATEST_CONTACTS_ACK),
         queryPacket("A", "method:get_latest_contacts\r\n", "<latest_contacts />\n")},
        {"id lists by commas; an empty list gives no attribute even with at_me; a name's line feed stays "
         "escaped",
         familyEnvelope<FamilyQuery::GetLatestContactsAck>(ZTIMProtocol::QUERY,
                                                           FamilyQuery::GET_LATEST_CONTACTS_ACK,
                                                           [](auto& m) {
                                                               m.mutable_header()->set_count(2);
                                                               auto* first = m.add_latest_contacts();
                                                               first->add_at_msgids(5);
                                                               first->add_at_msgids(7);
                                                               first->add_at_msgids(9);
                                                               first->set_at_me(false);
                                                               auto* second = m.add_latest_contacts();
                                                               second->set_username("two\nlines");
                                                               second->set_at_me(true);
                                                           }),
         queryPacket("A", "count:2\r\nmethod:get_latest_contacts\r\n",
                     "<latest_contacts>\n    <contact at_me=\"false\" at_msgids=\"5,7,9\" />\n"
                     "    <contact username=\"two&#x0A;lines\" at_me=\"true\" />\n</latest_contacts>\n")},
        {"no last-messages contacts: the empty root",
         familyEnvelope<FamilyQuery::GetLastMessagesReq>(ZTIMProtocol::QUERY,
                                                         FamilyQuery::GET_LAST_MESSAGES_REQ),
         queryPacket("R", "method:get_last_messages\r\n", "<contacts />\n")},
        {"a diff request without its sub-message: header only",
         familyEnvelope<FamilyQuery::GetDiffMsgsReq>(ZTIMProtocol::QUERY, FamilyQuery::GET_DIFF_MSGS_REQ,
                                                     [](auto& m) { m.mutable_header()->set_uid(1); }),
         queryPacket("R", "method:get_diff_msgs\r\nuid:1\r\n", "")},
        {"a diff request's element",
         familyEnvelope<FamilyQuery::GetDiffMsgsReq>(ZTIMProtocol::QUERY, FamilyQuery::GET_DIFF_MSGS_REQ,
                                                     [](auto& m) {
                                                         m.mutable_get_diff_msgs()->set_bind_device_id("dev");
                                                         m.mutable_get_diff_msgs()->set_end_msg_id(
                                                             4294967295u);
                                                     }),
         queryPacket("R", "method:get_diff_msgs\r\n",
                     "<get_diff_msgs end_msg_id=\"4294967295\" bind_device_id=\"dev\" />\n")},
        {"a diff answer's sint32 type -1 and its binary body",
         familyEnvelope<FamilyQuery::GetDiffMsgsAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_DIFF_MSGS_ACK,
                                                     [](auto& m) {
                                                         m.mutable_header()->set_type(-1);
                                                         m.mutable_header()->set_bind(false);
                                                         m.set_binary_data(kBinary);
                                                     }),
         queryPacket("A", "bind:false\r\nmethod:get_diff_msgs\r\ntype:4294967295\r\n", kBinary, "binary")},
        {"an offline answer with empty binary data: no body",
         familyEnvelope<FamilyQuery::GetOfflineMsgAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_OFFLINE_MSG_ACK,
                                                       [](auto& m) {
                                                           m.set_binary_data("");
                                                           m.mutable_header()->set_last_id(
                                                               18446744073709551615ull);
                                                       }),
         queryPacket("A", "last_id:18446744073709551615\r\nmethod:get_offline_msg\r\n", "")},
        {"a last-messages answer without binary data: no body",
         familyEnvelope<FamilyQuery::GetLastMessagesAck>(ZTIMProtocol::QUERY,
                                                         FamilyQuery::GET_LAST_MESSAGES_ACK),
         queryPacket("A", "method:get_last_messages\r\n", "")},
        {"the offline notice: its method word alone",
         familyEnvelope<FamilyQuery::OfflineMsgNotify>(ZTIMProtocol::QUERY, FamilyQuery::OFFLINE_MSG_NOTIFY,
                                                       [](auto& m) { m.mutable_header(); }),
         queryPacket("N", "method:offline_msg_notify\r\n", "")},
        {"the count answer: header parameters only",
         familyEnvelope<FamilyQuery::OfflineMsgCountAck>(ZTIMProtocol::QUERY,
                                                         FamilyQuery::OFFLINE_MSG_COUNT_ACK,
                                                         [](auto& m) {
                                                             m.mutable_header()->set_count(0);
                                                             m.mutable_header()->set_gid(12345678901ull);
                                                         }),
         queryPacket("A", "count:0\r\ngid:12345678901\r\nmethod:offline_msg_count\r\n", "")},
    });
}

TEST(Pb2XmppQueryFamilyTest, ListChangesBatchDifferencesAndOperations) {
    expectPackets({
        {"a list-change answer without result set: header only",
         familyEnvelope<ListChangeAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_ACK,
                                       [](auto& m) {
                                           m.mutable_header()->set_page_start(4294967295u);
                                           m.mutable_header()->set_top_change(true);
                                       }),
         queryPacket("A", "method:get_list_change\r\npage_start:4294967295\r\ntop_change:true\r\n", "")},
        {"an empty result set: change_set and top_list only",
         familyEnvelope<ListChangeAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_ACK,
                                       [](auto& m) { m.mutable_result_set(); }),
         queryPacket("A", "method:get_list_change\r\n",
                     "<result_set>\n    <change_set />\n    <top_list />\n</result_set>\n")},
        {"an empty delete set, ids of unknown ones by semicolons",
         familyEnvelope<ListChangeAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_ACK,
                                       [](auto& m) {
                                           m.mutable_result_set()->mutable_delete_set();
                                           for (uint64_t id : {11, 12, 13})
                                               m.mutable_result_set()->mutable_unknown_set()->add_id_list(id);
                                       }),
         queryPacket("A", "method:get_list_change\r\n",
                     "<result_set>\n    <change_set />\n    <delete_set />\n"
                     "    <unknown_set>11;12;13</unknown_set>\n    <top_list />\n</result_set>\n")},
        {"an info: attributes, then latest messages, then offline messages; raw line breaks, &#x01; kept",
         familyEnvelope<ListChangeAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_ACK,
                                       [](auto& m) {
                                           auto* info = m.mutable_result_set()->add_change_set();
                                           info->set_at_me(true);
                                           info->set_name("a\nb\tc\rd\x01");
                                           info->add_offline_msg()->set_s_msgid2(2);
                                           info->add_latest_msg();
                                           info->add_latest_msg()->set_body(std::string("hi") + '\0');
                                           info->set_is_top(false);
                                       }),
         queryPacket("A", "method:get_list_change\r\n",
                     "<result_set>\n    <change_set>\n"
                     "        <info name=\"a\nb\tc\rd&#x01;\" at_me=\"true\" is_top=\"false\">\n"
                     "            <latest_msg />\n            <latest_msg body=\"aGk=\" />\n"
                     "            <offline_msg s_msgid2=\"2\" />\n        </info>\n    </change_set>\n"
                     "    <top_list />\n</result_set>\n")},
        {"a list-change request's 64-bit page start",
         familyEnvelope<FamilyQuery::GetListChangeReq>(
             ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_REQ,
             [](auto& m) { m.mutable_header()->set_page_start(1ull << 40); }),
         queryPacket("R", "method:get_list_change\r\npage_start:1099511627776\r\n", "")},
        {"no batch differences: the empty root",
         familyEnvelope<FamilyQuery::BatchGetDiffMsgsAck>(ZTIMProtocol::QUERY,
                                                          FamilyQuery::BATCH_GET_DIFF_MSGS_ACK),
         queryPacket("A", "method:batch_get_diff_msgs\r\n", "<contact_set />\n")},
        {"a raw batch body: flag byte kept, line breaks raw, a zero byte a reference; chat_type -1",
         familyEnvelope<FamilyQuery::BatchGetDiffMsgsAck>(
             ZTIMProtocol::QUERY, FamilyQuery::BATCH_GET_DIFF_MSGS_ACK,
             [](auto& m) {
                 auto* contact = m.add_contact_set();
                 contact->set_chat_type(-1);
                 contact->add_msgs();
                 contact->add_msgs()->set_body(std::string("<msg>\n\t1\0</msg>\x01", 16));
             }),
         queryPacket("A", "method:batch_get_diff_msgs\r\n",
                     "<contact_set>\n    <contact chat_type=\"4294967295\">\n        <msgs />\n"
                     "        <msgs body=\"&lt;msg&gt;\n\t1&#x00;&lt;/msg&gt;&#x01;\" />\n    </contact>\n"
                     "</contact_set>\n")},
        {"a batch request's contacts",
         familyEnvelope<FamilyQuery::BatchGetDiffMsgsReq>(ZTIMProtocol::QUERY,
                                                          FamilyQuery::BATCH_GET_DIFF_MSGS_REQ,
                                                          [](auto& m) {
                                                              m.mutable_header()->set_bind_key("k");
                                                              m.add_contact_set()->set_limit_count(20);
                                                          }),
         queryPacket("R", "bind_key:k\r\nmethod:batch_get_diff_msgs\r\n",
                     "<contact_set>\n    <contact limit_count=\"20\" />\n</contact_set>\n")},
        {"no operations: the empty root",
         familyEnvelope<FamilyQuery::GetOpListAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_OP_LIST_ACK),
         queryPacket("A", "method:get_op_list\r\n", "<op_set />\n")},
        {"an operation: signed counts; its line feed stays a reference",
         familyEnvelope<FamilyQuery::GetOpListAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_OP_LIST_ACK,
                                                   [](auto& m) {
                                                       auto* op = m.add_op_set();
                                                       op->set_unread_count(-1);
                                                       op->set_type(-2);
                                                       op->set_sender_name("x\ny");
                                                   }),
         queryPacket(
             "A", "method:get_op_list\r\n",
             "<op_set>\n    <op sender_name=\"x&#x0A;y\" unread_count=\"-1\" type=\"-2\" />\n</op_set>\n")},
    });
}

TEST(Pb2XmppQueryFamilyTest, LatestMessageSpansSeveralLines) {
    const std::string text(120, 'w');
    const ZTIMProtocol envelope =
        familyEnvelope<ListChangeAck>(ZTIMProtocol::QUERY, FamilyQuery::GET_LIST_CHANGE_ACK, [&](auto& m) {
            m.mutable_result_set()->add_change_set()->add_latest_msg()->set_body(
                kotest::nestedNoticeBytes(text));
        });
    const kotest::FamilyPacket out = kotest::convertFamily(envelope);
    ASSERT_EQ(out.result, 0);
    const std::string open = "<latest_msg body=\"";
    const std::size_t from = out.text.find(open);
    ASSERT_NE(from, std::string::npos) << out.text;
    const std::string value =
        out.text.substr(from + open.size(), out.text.find('"', from + open.size()) - from - open.size());
    EXPECT_EQ(value.find("&#x"), std::string::npos);
    // Lines of 72 characters, then 71, as the core's Base64 coder breaks them.
    const std::size_t first = value.find('\n');
    ASSERT_EQ(first, 72u) << value;
    const std::size_t second = value.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(second - first - 1, 71u);
    // content-length counts the restored bytes.
    const std::size_t bodyAt = out.text.find("\r\n\r\n") + 4;
    EXPECT_NE(out.text.find("content-length:" + std::to_string(out.text.size() - bodyAt) + "\r\n"),
              std::string::npos);
}

}  // namespace
