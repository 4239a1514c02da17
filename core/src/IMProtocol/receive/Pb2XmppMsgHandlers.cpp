// Receipts, acknowledgements and recalls of the message family. Every header
// parameter and attribute is a present field under its schema name (see
// Pb2XmppFieldWriter); the handlers lay out the elements. A body handler
// always creates its root, so its body is never empty. A recalled message
// nests a packet in `canceled_msg.body`: its flag byte says whether the bytes
// before it are an envelope, converted through the handler table, or a text
// packet already; either way it goes out Base64-encoded, and a nested packet
// that cannot be converted leaves an empty `body` attribute.
#include "IMProtocol/receive/Pb2XmppMsgHandlers.h"

#include "IMProtocol/receive/Pb2Xml.h"
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppFieldWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using namespace pb2xmpp_rowtypes;

// A root element holding one child per item of `items`, printed as the body.
template <typename Items>
void writeList(const char* rootName, const char* childName, const Items& items, IMPacketHeader& header,
               std::string& body) {
    TiXmlElement root(rootName);
    append_field_elements(root, childName, items);
    print_field_body(root, header, body);
}

// Opens the header and writes the parameters of `source.header()`.
template <typename Source>
void openWithParams(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                    IMPacketHeader& header) {
    open_header(envelope, header, "msg", kind, method);
    write_field_params(source.header(), header);
}

}  // namespace

int pb2xmpp_msg_msg_read_ack_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyMsg::MsgReadAckReq& source = envelope.family_msg().msg_read_ack_req();
    open_header(envelope, header, "msg", kR, "msg_read_ack");
    writeList("msg_read_ack", "ack", source.msg_read_ack(), header, body);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_read_ack_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openWithParams(envelope, envelope.family_msg().msg_read_ack_ack(), kA, "msg_read_ack", header);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_read_ack_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyMsg::MsgReadAckNotify& source = envelope.family_msg().msg_read_ack_notify();
    open_header(envelope, header, "msg", kN, "msg_read_ack_notify");
    writeList("msg_read_ack", "ack", source.msg_read_ack(), header, body);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_ack_notify_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyMsg::MsgAckNotifyNotify& source = envelope.family_msg().msg_ack_notify_notify();
    openWithParams(envelope, source, kN, "msg_ack_notify", header);
    writeList("acks", "ack", source.acks(), header, body);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_request_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openWithParams(envelope, envelope.family_msg().msg_request_ack(), kA, "msg_request", header);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_cancel_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyMsg::MsgCancelReq& source = envelope.family_msg().msg_cancel_req();
    openWithParams(envelope, source, kR, "msg_cancel", header);
    writeList("msg_cancel", "cancel", source.msg_cancel(), header, body);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_cancel_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    openWithParams(envelope, envelope.family_msg().msg_cancel_ack(), kA, "msg_cancel", header);
    return kPb2XmppOk;
}

int pb2xmpp_msg_msg_cancel_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const FamilyMsg::MsgCancelNotify& source = envelope.family_msg().msg_cancel_notify();
    openWithParams(envelope, source, kN, "msg_cancel_notify", header);
    TiXmlElement root("msg_cancel");
    for (const FamilyMsg::MsgCancelNotify::Cancel& item : source.msg_cancel()) {
        auto* cancel = new TiXmlElement("cancel");
        write_field_attributes(item, *cancel);
        for (const FamilyMsg::MsgCancelNotify::Cancel::CanceledMsg& recalled : item.canceled_msg()) {
            auto* canceled = new TiXmlElement("canceled_msg");
            if (recalled.has_body())
                canceled->SetAttribute("body", bytes_to_base64_protocol(recalled.body()));
            cancel->LinkEndChild(canceled);
        }
        root.LinkEndChild(cancel);
    }
    print_field_body(root, header, body);
    return kPb2XmppOk;
}

}  // namespace kocore
