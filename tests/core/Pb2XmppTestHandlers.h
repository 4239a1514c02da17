// Envelope-to-text handlers for the receive path's tests, written the way the
// families' handlers are: common header steps, family parameters, an XML body
// printed with TinyXML's default printer and its two content parameters. They
// stand in for the families' handlers, which join the table as their families
// are built. Each records whether it was handed an empty header and body.
#pragma once

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <tinyxml.h>

#include <string>

namespace kotest {

struct Pb2XmppCall {
    int calls = 0;
    bool startedEmpty = false;  // header default-constructed and body empty on entry
};

inline Pb2XmppCall& lastPb2XmppCall() {
    static Pb2XmppCall call;
    return call;
}

inline void recordPb2XmppCall(const kocore::IMPacketHeader& header, const std::string& body) {
    ++lastPb2XmppCall().calls;
    lastPb2XmppCall().startedEmpty = header == kocore::IMPacketHeader() && body.empty();
}

// One "cancel" element per withdrawal, attributes in field order, each only
// when present; then the content parameters when the body is not empty.
template <typename Cancels>
void printCancels(const Cancels& cancels, kocore::IMPacketHeader& header, std::string& body) {
    TiXmlDocument doc;
    for (const auto& c : cancels) {
        auto* e = new TiXmlElement("cancel");
        if (c.has_type()) e->SetAttribute("type", std::to_string(c.type()));
        if (c.has_chat_id()) e->SetAttribute("chat_id", std::to_string(c.chat_id()));
        if (c.has_s_msgid2()) e->SetAttribute("s_msgid2", std::to_string(c.s_msgid2()));
        if (c.has_s_basemsgid()) e->SetAttribute("s_basemsgid", std::to_string(c.s_basemsgid()));
        doc.LinkEndChild(e);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    body = printer.CStr();
    if (!body.empty()) {
        header.setParam("content-type", "text");
        header.setParam("content-length", static_cast<uint64_t>(body.size()));
    }
}

// The withdrawal request, the inverse of the send path's test handler.
inline int pb2xmpp_test_cancel_R(const ZTIMProtocol& envelope, kocore::IMPacketHeader& header,
                                 std::string& body) {
    recordPb2XmppCall(header, body);
    kocore::open_header(envelope, header, "msg", kocore::IMPacketHeader::kTypeRequest, "test_cancel");
    const FamilyMsg::MsgCancelReq& req = envelope.family_msg().msg_cancel_req();
    if (req.header().has_platform()) header.setParam("platform", req.header().platform());
    printCancels(req.msg_cancel(), header, body);
    return kocore::kPb2XmppOk;
}

// The withdrawal acknowledgement: "code" when present, no body.
inline int pb2xmpp_test_cancel_A(const ZTIMProtocol& envelope, kocore::IMPacketHeader& header,
                                 std::string& body) {
    recordPb2XmppCall(header, body);
    kocore::open_header(envelope, header, "msg", kocore::IMPacketHeader::kTypeAck, "msg_cancel");
    const FamilyMsg::MsgCancelAck& ack = envelope.family_msg().msg_cancel_ack();
    if (ack.header().has_code()) header.setParam("code", ack.header().code());
    return kocore::kPb2XmppOk;
}

// The withdrawal notification: "from" when present, one element per withdrawal.
inline int pb2xmpp_test_cancel_N(const ZTIMProtocol& envelope, kocore::IMPacketHeader& header,
                                 std::string& body) {
    recordPb2XmppCall(header, body);
    kocore::open_header(envelope, header, "msg", kocore::IMPacketHeader::kTypeNotify, "msg_cancel_notify");
    const FamilyMsg::MsgCancelNotify& notify = envelope.family_msg().msg_cancel_notify();
    if (notify.header().has_from()) header.setParam("from", notify.header().from());
    printCancels(notify.msg_cancel(), header, body);
    return kocore::kPb2XmppOk;
}

// Fills the header and body half way, then fails.
inline int pb2xmpp_test_fail(const ZTIMProtocol& envelope, kocore::IMPacketHeader& header,
                             std::string& body) {
    recordPb2XmppCall(header, body);
    kocore::open_header(envelope, header, "msg", kocore::IMPacketHeader::kTypeAck, "half");
    body = "<half written=\"yes\" />";
    return kocore::kPb2XmppBadBody;
}

}  // namespace kotest
