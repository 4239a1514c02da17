// The query family's text-to-envelope handlers.
//
// Each handler is one row of the common shape (Xmpp2PbFamilyMethod): header
// parameters into the method message's Header by name, then a body that is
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
#include "IMProtocol/convert/Xmpp2PbQueryHandlers.h"

#include "IMProtocol/convert/Xml2Pb.h"
#include "IMProtocol/convert/Xmpp2PbFamilyMethod.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Reader = Xml2PbElementReader;
using Body = Xmpp2PbBody;
using Q = FamilyQuery;

KO_XMPP2PB_READER(latestContactsReqHeader, Q::GetLatestContactsReq::Header, {})
KO_XMPP2PB_READER(latestContactsAckHeader, Q::GetLatestContactsAck::Header, {})
KO_XMPP2PB_READER(latestContactsAckBody, Q::GetLatestContactsAck,
                  {Rule::ignored("header"), Rule::wrapped("latest_contacts", "latest_contacts", "contact")})
KO_XMPP2PB_READER(offlineMsgReqHeader, Q::GetOfflineMsgReq::Header, {})
KO_XMPP2PB_READER(offlineMsgAckHeader, Q::GetOfflineMsgAck::Header, {})
KO_XMPP2PB_READER(offlineCountReqHeader, Q::OfflineMsgCountReq::Header, {})
KO_XMPP2PB_READER(offlineCountAckHeader, Q::OfflineMsgCountAck::Header, {})
KO_XMPP2PB_READER(diffMsgsReqHeader, Q::GetDiffMsgsReq::Header, {})
KO_XMPP2PB_READER(diffMsgsReqBody, Q::GetDiffMsgsReq, {Rule::ignored("header")})
KO_XMPP2PB_READER(diffMsgsAckHeader, Q::GetDiffMsgsAck::Header, {Rule::unsigned32("type")})
KO_XMPP2PB_READER(lastMessagesReqHeader, Q::GetLastMessagesReq::Header, {})
KO_XMPP2PB_READER(lastMessagesReqBody, Q::GetLastMessagesReq,
                  {Rule::ignored("header"), Rule::wrapped("contacts", "contacts", "contact")})
KO_XMPP2PB_READER(lastMessagesAckHeader, Q::GetLastMessagesAck::Header, {})
KO_XMPP2PB_READER(listChangeReqHeader, Q::GetListChangeReq::Header, {})
KO_XMPP2PB_READER(listChangeAckHeader, Q::GetListChangeAck::Header, {})
KO_XMPP2PB_READER(listChangeAckBody, Q::GetListChangeAck,
                  {Rule::ignored("header"), Rule::wrapped("result_set.change_set", "change_set", "info"),
                   Rule::transformed("result_set.change_set.latest_msg.body", base64_protocol_to_bytes),
                   Rule::fromContent("result_set.delete_set.id_list", ';'),
                   Rule::fromContent("result_set.unknown_set.id_list", ';'),
                   Rule::wrapped("result_set.top_list", "top_list", "top_info")})
KO_XMPP2PB_READER(batchDiffReqHeader, Q::BatchGetDiffMsgsReq::Header, {})
KO_XMPP2PB_READER(batchDiffReqBody, Q::BatchGetDiffMsgsReq,
                  {Rule::ignored("header"), Rule::wrapped("contact_set", "contact_set", "contact")})
KO_XMPP2PB_READER(batchDiffAckHeader, Q::BatchGetDiffMsgsAck::Header, {})
KO_XMPP2PB_READER(batchDiffAckBody, Q::BatchGetDiffMsgsAck,
                  {Rule::ignored("header"), Rule::wrapped("contact_set", "contact_set", "contact"),
                   Rule::unsigned32("contact_set.chat_type")})
KO_XMPP2PB_READER(opListReqHeader, Q::GetOpListReq::Header, {})
KO_XMPP2PB_READER(opListAckHeader, Q::GetOpListAck::Header, {})
KO_XMPP2PB_READER(opListAckBody, Q::GetOpListAck,
                  {Rule::ignored("header"), Rule::wrapped("op_set", "op_set", "op")})

Xmpp2PbFamilyMethod queryRow(Q::MethodType type, const char* field, const Reader* header,
                             Body body = Body::kIgnored, const Reader* xml = nullptr) {
    return {ZTIMProtocol::QUERY, "family_query", type, field, header, body, xml};
}

}  // namespace

int xmpp2pb_query_get_latest_contacts_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::GET_LATEST_CONTACTS_REQ, "get_latest_contacts_req", &latestContactsReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_latest_contacts_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_LATEST_CONTACTS_ACK, "get_latest_contacts_ack",
                                     &latestContactsAckHeader(), Body::kXml, &latestContactsAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_offline_msg_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_OFFLINE_MSG_REQ, "get_offline_msg_req", &offlineMsgReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_offline_msg_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::GET_OFFLINE_MSG_ACK, "get_offline_msg_ack", &offlineMsgAckHeader(), Body::kOpaque);
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_offline_msg_count_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::OFFLINE_MSG_COUNT_REQ, "offline_msg_count_req", &offlineCountReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_offline_msg_count_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::OFFLINE_MSG_COUNT_ACK, "offline_msg_count_ack", &offlineCountAckHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_diff_msgs_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_DIFF_MSGS_REQ, "get_diff_msgs_req", &diffMsgsReqHeader(),
                                     Body::kXml, &diffMsgsReqBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_diff_msgs_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::GET_DIFF_MSGS_ACK, "get_diff_msgs_ack", &diffMsgsAckHeader(), Body::kOpaque);
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_last_messages_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_LAST_MESSAGES_REQ, "get_last_messages_req",
                                     &lastMessagesReqHeader(), Body::kXml, &lastMessagesReqBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_last_messages_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::GET_LAST_MESSAGES_ACK, "get_last_messages_ack", &lastMessagesAckHeader(), Body::kOpaque);
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

// The notice carries its method type alone: no method message, not even an
// empty header.
int xmpp2pb_query_offline_msg_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::OFFLINE_MSG_NOTIFY, nullptr, nullptr);
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_list_change_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_LIST_CHANGE_REQ, "get_list_change_req", &listChangeReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_list_change_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_LIST_CHANGE_ACK, "get_list_change_ack", &listChangeAckHeader(),
                                     Body::kXml, &listChangeAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_batch_get_diff_msgs_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::BATCH_GET_DIFF_MSGS_REQ, "batch_get_diff_msgs_req",
                                     &batchDiffReqHeader(), Body::kXml, &batchDiffReqBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_batch_get_diff_msgs_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::BATCH_GET_DIFF_MSGS_ACK, "batch_get_diff_msgs_ack",
                                     &batchDiffAckHeader(), Body::kXml, &batchDiffAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_op_list_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check) {
    static const auto row = queryRow(Q::GET_OP_LIST_REQ, "get_op_list_req", &opListReqHeader());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

int xmpp2pb_query_get_op_list_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check) {
    static const auto row =
        queryRow(Q::GET_OP_LIST_ACK, "get_op_list_ack", &opListAckHeader(), Body::kXml, &opListAckBody());
    return xmpp2pb_convert_family_method(row, header, body, bodyLen, envelope, check);
}

std::vector<std::string> xmpp2pb_query_reader_problems() {
    return xmpp2pb_reader_problems({&latestContactsReqHeader(),
                                    &latestContactsAckHeader(),
                                    &latestContactsAckBody(),
                                    &offlineMsgReqHeader(),
                                    &offlineMsgAckHeader(),
                                    &offlineCountReqHeader(),
                                    &offlineCountAckHeader(),
                                    &diffMsgsReqHeader(),
                                    &diffMsgsReqBody(),
                                    &diffMsgsAckHeader(),
                                    &lastMessagesReqHeader(),
                                    &lastMessagesReqBody(),
                                    &lastMessagesAckHeader(),
                                    &listChangeReqHeader(),
                                    &listChangeAckHeader(),
                                    &listChangeAckBody(),
                                    &batchDiffReqHeader(),
                                    &batchDiffReqBody(),
                                    &batchDiffAckHeader(),
                                    &batchDiffAckBody(),
                                    &opListReqHeader(),
                                    &opListAckHeader(),
                                    &opListAckBody()});
}

}  // namespace kocore
