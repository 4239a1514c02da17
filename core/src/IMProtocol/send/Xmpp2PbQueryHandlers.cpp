// The query family's text-to-envelope handlers.
//
// Each handler is a method of the family's converter: header parameters into
// the method message's Header by name, then a body that is
// not read, copied whole into `binary_data`, or read as XML by the default
// mapping of the method message's schema. The lists of the XML bodies are
// wrapper elements ("latest_contacts", "contact_set", "op_set" ...) whose
// items append to one repeated field in document order, so each list is one
// wrapped() rule. Id lists skip empty pieces; an id list attribute counts once.
//
// The list change answer is the richest: its result converts the change sets,
// then the delete set, the unknown set and the top lists, in that order
// whatever the document's order, which is the declaration order the reader
// follows. A latest message's "body" is a whole text packet in Base64; it is
// converted through the nested entry and stored as nested bytes (an envelope
// or, when it does not convert, its text, each with its flag byte), so a bad
// nested packet never fails the answer. The delete and unknown sets hold
// their ids as element text separated by ";".
//
// Two sint32 fields take an unsigned decimal text and keep its 32 bits, as
// the server writes them ("4294967295" is -1); the int32 fields of an
// operation take signed text.
#include "IMProtocol/send/Xmpp2PbQueryHandlers.h"

#include "IMProtocol/send/Xml2Pb.h"
#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;
using Q = FamilyQuery;

const Xmpp2PbFamilyConverter& queryFamily() {
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::QUERY,
        {
            Spec::headerOnly(Q::GET_LATEST_CONTACTS_REQ),
            Spec::withBody(Q::GET_LATEST_CONTACTS_ACK,
                           {Rule::wrapped("latest_contacts", "latest_contacts", "contact")}),
            Spec::headerOnly(Q::GET_OFFLINE_MSG_REQ),
            Spec::opaque(Q::GET_OFFLINE_MSG_ACK),
            Spec::headerOnly(Q::OFFLINE_MSG_COUNT_REQ),
            Spec::headerOnly(Q::OFFLINE_MSG_COUNT_ACK),
            Spec::withBody(Q::GET_DIFF_MSGS_REQ),
            Spec::opaque(Q::GET_DIFF_MSGS_ACK, {Rule::unsigned32("type")}),
            Spec::withBody(Q::GET_LAST_MESSAGES_REQ, {Rule::wrapped("contacts", "contacts", "contact")}),
            Spec::opaque(Q::GET_LAST_MESSAGES_ACK),
            // The notice carries its method type alone: no method message, not
            // even an empty header.
            Spec::typeOnly(Q::OFFLINE_MSG_NOTIFY),
            Spec::headerOnly(Q::GET_LIST_CHANGE_REQ),
            Spec::withBody(
                Q::GET_LIST_CHANGE_ACK,
                {Rule::wrapped("result_set.change_set", "change_set", "info"),
                 Rule::transformed("result_set.change_set.latest_msg.body", base64_protocol_to_bytes),
                 Rule::fromContent("result_set.delete_set.id_list", ';'),
                 Rule::fromContent("result_set.unknown_set.id_list", ';'),
                 Rule::wrapped("result_set.top_list", "top_list", "top_info")}),
            Spec::withBody(Q::BATCH_GET_DIFF_MSGS_REQ,
                           {Rule::wrapped("contact_set", "contact_set", "contact")}),
            Spec::withBody(Q::BATCH_GET_DIFF_MSGS_ACK,
                           {Rule::wrapped("contact_set", "contact_set", "contact"),
                            Rule::unsigned32("contact_set.chat_type")}),
            Spec::headerOnly(Q::GET_OP_LIST_REQ),
            Spec::withBody(Q::GET_OP_LIST_ACK, {Rule::wrapped("op_set", "op_set", "op")}),
        });
    return family;
}

}  // namespace

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_latest_contacts_R, queryFamily, Q::GET_LATEST_CONTACTS_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_latest_contacts_A, queryFamily, Q::GET_LATEST_CONTACTS_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_offline_msg_R, queryFamily, Q::GET_OFFLINE_MSG_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_offline_msg_A, queryFamily, Q::GET_OFFLINE_MSG_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_offline_msg_count_R, queryFamily, Q::OFFLINE_MSG_COUNT_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_offline_msg_count_A, queryFamily, Q::OFFLINE_MSG_COUNT_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_diff_msgs_R, queryFamily, Q::GET_DIFF_MSGS_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_diff_msgs_A, queryFamily, Q::GET_DIFF_MSGS_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_last_messages_R, queryFamily, Q::GET_LAST_MESSAGES_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_last_messages_A, queryFamily, Q::GET_LAST_MESSAGES_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_offline_msg_N, queryFamily, Q::OFFLINE_MSG_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_list_change_R, queryFamily, Q::GET_LIST_CHANGE_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_list_change_A, queryFamily, Q::GET_LIST_CHANGE_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_batch_get_diff_msgs_R, queryFamily, Q::BATCH_GET_DIFF_MSGS_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_batch_get_diff_msgs_A, queryFamily, Q::BATCH_GET_DIFF_MSGS_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_op_list_R, queryFamily, Q::GET_OP_LIST_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_query_get_op_list_A, queryFamily, Q::GET_OP_LIST_ACK)

std::vector<std::string> xmpp2pb_query_reader_problems() {
    return queryFamily().problems();
}

}  // namespace kocore
