// Contact packets from envelopes. The query's lists (asked-for fields by
// name, ids, timestamps, account ids) are joined by ";" as the contact module
// writes them, strings as they are: a ";" inside an account id is not escaped,
// and an empty one is an empty piece. The records' staff details, resources
// and business items sit between their attributes in field order; attributes
// print in the start tag all the same.
#include "IMProtocol/receive/Pb2XmppContactHandlers.h"

#include "IMProtocol/receive/Pb2XmppFamilyWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

constexpr Pb2XmppListStyle kContactListStyle{';', &pb2xmpp_contact_field_type_map};

}  // namespace

int pb2xmpp_contact_query_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& req = envelope.family_contact().query_req();
    open_family_packet(envelope, req, "contact", IMPacketHeader::kTypeRequest, "query", header);
    return write_element_body(req.has_query() ? &req.query() : nullptr, "query", kContactListStyle, header,
                              body);
}

int pb2xmpp_contact_query_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& ack = envelope.family_contact().query_ack();
    open_family_packet(envelope, ack, "contact", IMPacketHeader::kTypeAck, "query", header);
    return write_list_body("contact_set", "contact", ack.contact_set(), kContactListStyle, header, body);
}

int pb2xmpp_contact_contact_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& notify = envelope.family_contact().contact_notify();
    open_family_packet(envelope, notify, "contact", IMPacketHeader::kTypeNotify, "notify", header);
    return write_element_body(notify.has_contact() ? &notify.contact() : nullptr, "contact",
                              kContactListStyle, header, body);
}

}  // namespace kocore
