// The message family's text-to-envelope handlers.
//
// Every handler is a method of the family's converter: the common opening,
// the header parameters into the method message's Header, the XML body into
// the method message, the header check. Only the rules differ. The method
// message and its Header come into being with the first value or element
// stored in them.
//
// The three chat-message trees (request, sync notice, notice) are read by one
// rule set: the body's root "msg" fills `msg` with its children's positions,
// todo recipients come in wrapper elements that flatten into one list, and
// the notices accept a text's "apns" without storing it. Where the trees
// differ in their schema (the risk hint, a name card head's "t" as text) the
// descriptors carry the difference. "sys_sess" is likewise accepted and
// dropped by the two notices and the acknowledgement notice, as the server
// expects; the request stores it.
//
// The converter is built on first use (a function-local static: thread-safe,
// no start-up order) and only read afterwards.
#include "IMProtocol/send/Xmpp2PbMsgHandlers.h"

#include "IMProtocol/send/Xml2Pb.h"
#include "IMProtocol/send/Xmpp2PbFamilyConverter.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Spec = Xmpp2PbMethodSpec;
using M = FamilyMsg;

// The chat-message body: `msg` from the first top-level "msg" element.
Spec chatBody(int methodType, bool notice, std::vector<Rule> headerRules) {
    std::vector<Rule> rules = {
        Rule::positionsOf("msg"),
        Rule::wrapped("msg.text.todomsg.recipients", "recipients", "recipient"),
    };
    if (notice) rules.push_back(Rule::countedOnly("msg.text.apns"));
    return Spec::withBody(methodType, std::move(rules), std::move(headerRules));
}

// A receipt or withdrawal body: list elements holding one item per message.
Spec listBody(int methodType, const char* field, const char* list, const char* item,
              std::vector<Rule> headerRules = {}) {
    return Spec::withBody(methodType, {Rule::wrapped(field, list, item)}, std::move(headerRules));
}

const Xmpp2PbFamilyConverter& msgFamily() {
    static const Xmpp2PbFamilyConverter family(
        ZTIMProtocol::MSG,
        {
            listBody(M::MSG_READ_ACK_REQ, "msg_read_ack", "msg_read_ack", "ack"),
            Spec::headerOnly(M::MSG_READ_ACK_ACK),
            listBody(M::MSG_READ_ACK_NOTIFY, "msg_read_ack", "msg_read_ack", "ack"),
            listBody(M::MSG_ACK_NOTIFY_NOTIFY, "acks", "acks", "ack", {Rule::countedOnly("sys_sess")}),
            chatBody(M::MSG_REQUEST_REQ, false, {Rule::list("ack2", ';')}),
            Spec::headerOnly(M::MSG_REQUEST_ACK),
            chatBody(M::MSG_SYNC_NOTIFY, true, {Rule::countedOnly("sys_sess"), Rule::list("ack2", ';')}),
            chatBody(M::MSG_NOTIFY, true, {Rule::countedOnly("sys_sess"), Rule::list("ack2", ';')}),
            listBody(M::MSG_CANCEL_REQ, "msg_cancel", "msg_cancel", "cancel"),
            Spec::headerOnly(M::MSG_CANCEL_ACK),
            Spec::withBody(M::MSG_CANCEL_NOTIFY,
                           {Rule::wrapped("msg_cancel", "msg_cancel", "cancel"),
                            Rule::transformed("msg_cancel.canceled_msg.body", base64_protocol_to_bytes)}),
        });
    return family;
}

}  // namespace

KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_read_ack_R, msgFamily, M::MSG_READ_ACK_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_read_ack_A, msgFamily, M::MSG_READ_ACK_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_read_ack_N, msgFamily, M::MSG_READ_ACK_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_ack_notify_N, msgFamily, M::MSG_ACK_NOTIFY_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_request_R, msgFamily, M::MSG_REQUEST_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_request_A, msgFamily, M::MSG_REQUEST_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_sync_N, msgFamily, M::MSG_SYNC_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_N, msgFamily, M::MSG_NOTIFY)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_cancel_R, msgFamily, M::MSG_CANCEL_REQ)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_cancel_A, msgFamily, M::MSG_CANCEL_ACK)
KO_XMPP2PB_FAMILY_HANDLER(xmpp2pb_msg_msg_cancel_N, msgFamily, M::MSG_CANCEL_NOTIFY)

std::vector<std::string> xmpp2pb_msg_reader_problems() {
    return msgFamily().problems();
}

}  // namespace kocore
