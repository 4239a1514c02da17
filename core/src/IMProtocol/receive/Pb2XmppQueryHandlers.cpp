// The query family. Parameters and attributes are the present fields under
// their schema names (see Pb2XmppFieldWriter): id lists joined by ",", a
// sint32 written through the unsigned conversion. The answers that carry
// messages as `binary_data` pass those bytes on as a binary body unread.
//
// The list-change answer nests each recent chat's latest messages as packets
// (flag byte last; an envelope is converted through the handler table) and
// writes them Base64-encoded; the batch-difference answer writes its message
// bodies raw, zero bytes included. Both then turn the printed references of
// line feed, tab and carriage return back into the characters, so Base64
// lines and multi-line bodies reach the client as they were. The operation
// list and every other body keep the printer's references.
#include "IMProtocol/receive/Pb2XmppQueryHandlers.h"

#include "IMProtocol/receive/Pb2Xml.h"
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppFieldWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/receive/Pb2XmppUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using namespace pb2xmpp_rowtypes;

using ListChange = FamilyQuery::GetListChangeAck::ResultSet;

template <typename Source>
const Source& openQuery(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                        IMPacketHeader& header) {
    open_header(envelope, header, "query", kind, method);
    write_field_params(source.header(), header);
    return source;
}

template <typename Source>
int writeBinary(const ZTIMProtocol& envelope, const Source& source, const char* method,
                IMPacketHeader& header, std::string& body) {
    openQuery(envelope, source, kA, method, header);
    body = source.binary_data();
    set_binary_body_params(header, body);
    return kPb2XmppOk;
}

// A root element with one child per item of `items`, printed as the body.
template <typename Items>
int writeQueryList(const char* rootName, const char* childName, const Items& items, IMPacketHeader& header,
                   std::string& body, bool restoreLineBreaks = false) {
    TiXmlElement root(rootName);
    append_field_elements(root, childName, items);
    print_field_body(root, header, body, restoreLineBreaks);
    return kPb2XmppOk;
}

// The text of an id list: the items joined by ";".
template <typename Ids>
void appendIdSet(TiXmlElement& parent, const char* name, const Ids& ids) {
    auto* set = new TiXmlElement(name);
    if (!ids.empty()) {
        std::string text;
        for (const uint64_t id : ids) {
            if (!text.empty()) text += ';';
            text += value_to_string(id);
        }
        set->LinkEndChild(new TiXmlText(text));
    }
    parent.LinkEndChild(set);
}

void appendInfo(TiXmlElement& changeSet, const ListChange::Info& info) {
    auto* element = new TiXmlElement("info");
    write_field_attributes(info, *element);
    for (const ListChange::Info::Msg& latest : info.latest_msg()) {
        auto* msg = new TiXmlElement("latest_msg");
        if (latest.has_body()) msg->SetAttribute("body", bytes_to_base64_protocol(latest.body()));
        element->LinkEndChild(msg);
    }
    append_field_elements(*element, "offline_msg", info.offline_msg());
    changeSet.LinkEndChild(element);
}

}  // namespace

int pb2xmpp_query_get_latest_contacts_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openQuery(envelope, envelope.family_query().get_latest_contacts_req(), kR, "get_latest_contacts", header);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_latest_contacts_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body) {
    const auto& source = openQuery(envelope, envelope.family_query().get_latest_contacts_ack(), kA,
                                   "get_latest_contacts", header);
    return writeQueryList("latest_contacts", "contact", source.latest_contacts(), header, body);
}

int pb2xmpp_query_get_offline_msg_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openQuery(envelope, envelope.family_query().get_offline_msg_req(), kR, "get_offline_msg", header);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_offline_msg_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    return writeBinary(envelope, envelope.family_query().get_offline_msg_ack(), "get_offline_msg", header,
                       body);
}

int pb2xmpp_query_offline_msg_count_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openQuery(envelope, envelope.family_query().offline_msg_count_req(), kR, "offline_msg_count", header);
    return kPb2XmppOk;
}

int pb2xmpp_query_offline_msg_count_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openQuery(envelope, envelope.family_query().offline_msg_count_ack(), kA, "offline_msg_count", header);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_diff_msgs_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source =
        openQuery(envelope, envelope.family_query().get_diff_msgs_req(), kR, "get_diff_msgs", header);
    if (!source.has_get_diff_msgs()) return kPb2XmppOk;
    TiXmlElement root("get_diff_msgs");
    write_field_attributes(source.get_diff_msgs(), root);
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_diff_msgs_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    return writeBinary(envelope, envelope.family_query().get_diff_msgs_ack(), "get_diff_msgs", header, body);
}

int pb2xmpp_query_get_last_messages_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body) {
    const auto& source =
        openQuery(envelope, envelope.family_query().get_last_messages_req(), kR, "get_last_messages", header);
    return writeQueryList("contacts", "contact", source.contacts(), header, body);
}

int pb2xmpp_query_get_last_messages_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body) {
    return writeBinary(envelope, envelope.family_query().get_last_messages_ack(), "get_last_messages", header,
                       body);
}

int pb2xmpp_query_offline_msg_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    open_header(envelope, header, "query", kN, "offline_msg_notify");
    return kPb2XmppOk;
}

int pb2xmpp_query_get_list_change_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openQuery(envelope, envelope.family_query().get_list_change_req(), kR, "get_list_change", header);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_list_change_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source =
        openQuery(envelope, envelope.family_query().get_list_change_ack(), kA, "get_list_change", header);
    if (!source.has_result_set()) return kPb2XmppOk;
    const ListChange& result = source.result_set();
    TiXmlElement root("result_set");
    auto* changeSet = new TiXmlElement("change_set");
    root.LinkEndChild(changeSet);
    for (const ListChange::Info& info : result.change_set()) appendInfo(*changeSet, info);
    if (result.has_delete_set()) appendIdSet(root, "delete_set", result.delete_set().id_list());
    if (result.has_unknown_set()) appendIdSet(root, "unknown_set", result.unknown_set().id_list());
    auto* topList = new TiXmlElement("top_list");
    root.LinkEndChild(topList);
    append_field_elements(*topList, "top_info", result.top_list());
    print_field_body(root, header, body, true);
    return kPb2XmppOk;
}

int pb2xmpp_query_batch_get_diff_msgs_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body) {
    const auto& source = openQuery(envelope, envelope.family_query().batch_get_diff_msgs_req(), kR,
                                   "batch_get_diff_msgs", header);
    return writeQueryList("contact_set", "contact", source.contact_set(), header, body);
}

int pb2xmpp_query_batch_get_diff_msgs_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body) {
    const auto& source = openQuery(envelope, envelope.family_query().batch_get_diff_msgs_ack(), kA,
                                   "batch_get_diff_msgs", header);
    TiXmlElement root("contact_set");
    for (const FamilyQuery::BatchGetDiffMsgsAck::Contact& contact : source.contact_set()) {
        auto* element = new TiXmlElement("contact");
        write_field_attributes(contact, *element);
        // The message bodies go out as received: no flag byte, no conversion.
        append_field_elements(*element, "msgs", contact.msgs());
        root.LinkEndChild(element);
    }
    print_field_body(root, header, body, true);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_op_list_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openQuery(envelope, envelope.family_query().get_op_list_req(), kR, "get_op_list", header);
    return kPb2XmppOk;
}

int pb2xmpp_query_get_op_list_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& source =
        openQuery(envelope, envelope.family_query().get_op_list_ack(), kA, "get_op_list", header);
    return writeQueryList("op_set", "op", source.op_set(), header, body);
}

}  // namespace kocore
