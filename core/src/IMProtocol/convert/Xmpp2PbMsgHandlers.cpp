// The message family's text-to-envelope handlers.
//
// Every handler is the same four steps: the common opening, the header
// parameters into the method message's Header, the XML body into the method
// message, the header check. Only the readers differ, so each handler is a
// row naming its method and its two readers. The method message and its
// Header come into being with the first value or element stored in them.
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
// Readers are built on first use (function-local statics: thread-safe, no
// start-up order) and only read afterwards.
#include "IMProtocol/convert/Xmpp2PbMsgHandlers.h"

#include "IMProtocol/convert/PbMessageSlot.h"
#include "IMProtocol/convert/Xml2Pb.h"
#include "IMProtocol/convert/Xml2PbElementReader.h"
#include "IMProtocol/convert/Xmpp2PbEnvelope.h"
#include "IMProtocol/convert/Xmpp2PbHandler.h"
#include "IMProtocol/convert/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

using Rule = Xml2PbFieldRule;
using Reader = Xml2PbElementReader;

// One handler's row: the method it sets and the readers of its two parts.
struct MsgMethod {
    FamilyMsg::MethodType type;
    const char* field;     // the method message's field in FamilyMsg
    const Reader& header;  // rooted at the method message's Header
    const Reader* body;    // rooted at the method message; null: the body is never looked at
};

int convertMsg(const MsgMethod& method, const IMPacketHeader& header, const char* body, int bodyLen,
               ZTIMProtocol& envelope, bool check) {
    int consumed = open_envelope(header, envelope, ZTIMProtocol::MSG);
    FamilyMsg& family = *envelope.mutable_family_msg();
    family.set_method_type(method.type);

    PbMessageSlot headerSlot(family, {method.field, "header"});
    if (const int rc = method.header.readHeader(header, headerSlot, consumed)) return rc;
    if (method.body) {
        PbMessageSlot methodSlot(family, {method.field});
        if (const int rc = method.body->readBody(body, bodyLen, methodSlot, check)) return rc;
    }
    if (check && !is_convert_param_success(header, consumed)) return kXmpp2PbHeaderCheck;
    return kXmpp2PbOk;
}

// The chat-message body: `msg` from the first top-level "msg" element.
std::vector<Rule> chatBodyRules(bool notice) {
    std::vector<Rule> rules = {
        Rule::ignored("header"),
        Rule::positionsOf("msg"),
        Rule::wrapped("msg.text.todomsg.recipients", "recipients", "recipient"),
    };
    if (notice) rules.push_back(Rule::countedOnly("msg.text.apns"));
    return rules;
}

// A receipt or withdrawal body: list elements holding one item per message.
std::vector<Rule> listBodyRules(const char* field, const char* list, const char* item) {
    return {Rule::ignored("header"), Rule::wrapped(field, list, item)};
}

#define KO_MSG_READER(name, type, ...)                                \
    const Reader& name() {                                            \
        static const Reader reader(*type::descriptor(), __VA_ARGS__); \
        return reader;                                                \
    }

KO_MSG_READER(readAckReqHeader, FamilyMsg::MsgReadAckReq::Header, {})
KO_MSG_READER(readAckReqBody, FamilyMsg::MsgReadAckReq, listBodyRules("msg_read_ack", "msg_read_ack", "ack"))
KO_MSG_READER(readAckAckHeader, FamilyMsg::MsgReadAckAck::Header, {})
KO_MSG_READER(readAckNotifyHeader, FamilyMsg::MsgReadAckNotify::Header, {})
KO_MSG_READER(readAckNotifyBody, FamilyMsg::MsgReadAckNotify,
              listBodyRules("msg_read_ack", "msg_read_ack", "ack"))
KO_MSG_READER(ackNotifyHeader, FamilyMsg::MsgAckNotifyNotify::Header, {Rule::countedOnly("sys_sess")})
KO_MSG_READER(ackNotifyBody, FamilyMsg::MsgAckNotifyNotify, listBodyRules("acks", "acks", "ack"))
KO_MSG_READER(requestHeader, FamilyMsg::MsgRequestReq::Header, {Rule::list("ack2", ';')})
KO_MSG_READER(requestBody, FamilyMsg::MsgRequestReq, chatBodyRules(false))
KO_MSG_READER(requestAckHeader, FamilyMsg::MsgRequestAck::Header, {})
KO_MSG_READER(syncHeader, FamilyMsg::MsgSyncNotify::Header,
              {Rule::countedOnly("sys_sess"), Rule::list("ack2", ';')})
KO_MSG_READER(syncBody, FamilyMsg::MsgSyncNotify, chatBodyRules(true))
KO_MSG_READER(notifyHeader, FamilyMsg::MsgNotify::Header,
              {Rule::countedOnly("sys_sess"), Rule::list("ack2", ';')})
KO_MSG_READER(notifyBody, FamilyMsg::MsgNotify, chatBodyRules(true))
KO_MSG_READER(cancelReqHeader, FamilyMsg::MsgCancelReq::Header, {})
KO_MSG_READER(cancelReqBody, FamilyMsg::MsgCancelReq, listBodyRules("msg_cancel", "msg_cancel", "cancel"))
KO_MSG_READER(cancelAckHeader, FamilyMsg::MsgCancelAck::Header, {})
KO_MSG_READER(cancelNotifyHeader, FamilyMsg::MsgCancelNotify::Header, {})
KO_MSG_READER(cancelNotifyBody, FamilyMsg::MsgCancelNotify,
              {Rule::ignored("header"), Rule::wrapped("msg_cancel", "msg_cancel", "cancel"),
               Rule::transformed("msg_cancel.canceled_msg.body", base64_protocol_to_bytes)})

#undef KO_MSG_READER

}  // namespace

int xmpp2pb_msg_msg_read_ack_R(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_READ_ACK_REQ, "msg_read_ack_req", readAckReqHeader(),
                                  &readAckReqBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_read_ack_A(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_READ_ACK_ACK, "msg_read_ack_ack", readAckAckHeader(),
                                  nullptr};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_read_ack_N(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_READ_ACK_NOTIFY, "msg_read_ack_notify",
                                  readAckNotifyHeader(), &readAckNotifyBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_ack_notify_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                 ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_ACK_NOTIFY_NOTIFY, "msg_ack_notify_notify",
                                  ackNotifyHeader(), &ackNotifyBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_request_R(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_REQUEST_REQ, "msg_request_req", requestHeader(),
                                  &requestBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_request_A(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_REQUEST_ACK, "msg_request_ack", requestAckHeader(), nullptr};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_sync_N(const IMPacketHeader& header, const char* body, int bodyLen,
                           ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_SYNC_NOTIFY, "msg_sync_notify", syncHeader(), &syncBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_N(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                      bool check) {
    static const MsgMethod method{FamilyMsg::MSG_NOTIFY, "msg_notify", notifyHeader(), &notifyBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_cancel_R(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_CANCEL_REQ, "msg_cancel_req", cancelReqHeader(),
                                  &cancelReqBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_cancel_A(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_CANCEL_ACK, "msg_cancel_ack", cancelAckHeader(), nullptr};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

int xmpp2pb_msg_msg_cancel_N(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check) {
    static const MsgMethod method{FamilyMsg::MSG_CANCEL_NOTIFY, "msg_cancel_notify", cancelNotifyHeader(),
                                  &cancelNotifyBody()};
    return convertMsg(method, header, body, bodyLen, envelope, check);
}

std::vector<std::string> xmpp2pb_msg_reader_problems() {
    std::vector<std::string> problems;
    for (const Reader* reader :
         {&readAckReqHeader(), &readAckReqBody(), &readAckAckHeader(), &readAckNotifyHeader(),
          &readAckNotifyBody(), &ackNotifyHeader(), &ackNotifyBody(), &requestHeader(), &requestBody(),
          &requestAckHeader(), &syncHeader(), &syncBody(), &notifyHeader(), &notifyBody(), &cancelReqHeader(),
          &cancelReqBody(), &cancelAckHeader(), &cancelNotifyHeader(), &cancelNotifyBody()}) {
        for (const std::string& problem : reader->problems())
            problems.push_back(reader->root().full_name() + ": " + problem);
    }
    return problems;
}

}  // namespace kocore
