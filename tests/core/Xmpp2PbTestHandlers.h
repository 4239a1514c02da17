// Handlers for the converter frame's tests, written the way the families'
// handlers are: common opening, header parameters, XML body with element
// checks, header check. They stand in for the families' handlers, which join
// the table as their families are built. Each records its last call.
#pragma once

#include "IMProtocol/send/Xmpp2PbEnvelope.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <tinyxml.h>

#include <string>

namespace kotest {

// What the last call of a test handler was given.
struct Xmpp2PbCall {
    int calls = 0;
    const char* body = nullptr;
    int bodyLen = 0;
    std::string bodyText;  // the bodyLen bytes the handler was given
    bool check = false;
    std::string command;
};

inline Xmpp2PbCall& lastXmpp2PbCall() {
    static Xmpp2PbCall call;
    return call;
}

inline void recordXmpp2PbCall(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                              bool check) {
    Xmpp2PbCall& call = lastXmpp2PbCall();
    ++call.calls;
    call.body = body;
    call.bodyLen = bodyLen;
    call.bodyText =
        body && bodyLen > 0 ? std::string(body, static_cast<std::size_t>(bodyLen)) : std::string();
    call.check = check;
    call.command = header.command();
}

// A withdrawal request: header parameter "platform"; body elements "cancel"
// with the attributes type, chat_id, s_msgid2 and s_basemsgid.
inline int xmpp2pb_test_cancel_R(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                                 ZTIMProtocol& envelope, bool check) {
    using namespace kocore;
    recordXmpp2PbCall(header, body, bodyLen, check);
    int consumed = open_envelope(header, envelope, ZTIMProtocol::MSG);
    FamilyMsg* family = envelope.mutable_family_msg();
    family->set_method_type(FamilyMsg::MSG_CANCEL_REQ);
    if (header.hasParam("platform")) {
        family->mutable_msg_cancel_req()->mutable_header()->set_platform(header.getParam("platform"));
        ++consumed;
    }
    TiXmlDocument doc;
    const int loaded = load_xml_body(body, bodyLen, doc);
    if (loaded < 0) return loaded;
    if (loaded == 0) {
        for (const TiXmlElement* e = doc.FirstChildElement("cancel"); e;
             e = e->NextSiblingElement("cancel")) {
            FamilyMsg::MsgCancelReq::Cancel* cancel = family->mutable_msg_cancel_req()->add_msg_cancel();
            int read = 0;
            auto attribute = [&](const char* name) {
                const char* value = e->Attribute(name);
                if (value) ++read;
                return value;
            };
            if (const char* v = attribute("type")) cancel->set_type(string_to_value<uint32_t>(v));
            if (const char* v = attribute("chat_id")) cancel->set_chat_id(string_to_value<uint64_t>(v));
            if (const char* v = attribute("s_msgid2")) cancel->set_s_msgid2(string_to_value<uint64_t>(v));
            if (const char* v = attribute("s_basemsgid"))
                cancel->set_s_basemsgid(string_to_value<uint64_t>(v));
            if (check) {
                if (const int rc = check_xml_element(e, 0, read)) return rc;
            }
        }
    }
    if (check && !is_convert_param_success(header, consumed)) return kXmpp2PbHeaderCheck;
    return kXmpp2PbOk;
}

// A member deletion of the topic family: header parameters "uid" and
// "topic_id", both required by the schema; without one the envelope is
// incomplete though the handler succeeds.
inline int xmpp2pb_test_topic_R(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check) {
    using namespace kocore;
    recordXmpp2PbCall(header, body, bodyLen, check);
    int consumed = open_envelope(header, envelope, ZTIMProtocol::TOPIC);
    FamilyTopic* family = envelope.mutable_family_topic();
    family->set_method_type(FamilyTopic::DELETE_MEMBER_REQ);
    auto* h = family->mutable_delete_member_req()->mutable_header();
    if (header.hasParam("uid")) {
        h->set_uid(string_to_value<uint32_t>(header.getParam("uid")));
        ++consumed;
    }
    if (header.hasParam("topic_id")) {
        h->set_topic_id(string_to_value<uint64_t>(header.getParam("topic_id")));
        ++consumed;
    }
    if (check && !is_convert_param_success(header, consumed)) return kXmpp2PbHeaderCheck;
    return kXmpp2PbOk;
}

// Fills `version` with this many bytes, to reach a chosen envelope size.
inline std::size_t& testVersionBytes() {
    static std::size_t bytes = 0;
    return bytes;
}

inline int xmpp2pb_test_size_R(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check) {
    recordXmpp2PbCall(header, body, bodyLen, check);
    kocore::open_envelope(header, envelope, ZTIMProtocol::MSG);
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_READ_ACK_REQ);
    envelope.set_version(std::string(testVersionBytes(), 'v'));
    return kocore::kXmpp2PbOk;
}

// Fails with a chosen result.
inline int& testFailResult() {
    static int result = kocore::kXmpp2PbAttributeCheck;
    return result;
}

inline int xmpp2pb_test_fail_R(const kocore::IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check) {
    recordXmpp2PbCall(header, body, bodyLen, check);
    return testFailResult();
}

}  // namespace kotest
