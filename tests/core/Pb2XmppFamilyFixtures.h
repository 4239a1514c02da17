// Envelopes of the receipt, user, query and config families for the
// receive path's tests: an envelope of one family and method whose method
// message a test fills, a fully populated one for the goldens, and the
// conversion of either into its packet text.
#pragma once

#include "IMProtocol/receive/Pb2Xml.h"
#include "core/Pb2XmppChatMsgFixtures.h"

#include "ztim.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <functional>
#include <map>
#include <string>

namespace kotest {

// The family message of `family` and in it the method message of `method`
// (the method message of method type m is field m + 1 of every family).
inline google::protobuf::Message& methodMessage(ZTIMProtocol& envelope, int family, int method) {
    const google::protobuf::Reflection& r = *envelope.GetReflection();
    google::protobuf::Message& familyMessage =
        *r.MutableMessage(&envelope, ZTIMProtocol::descriptor()->FindFieldByNumber(family + 3));
    const google::protobuf::Reflection& fr = *familyMessage.GetReflection();
    fr.SetEnumValue(&familyMessage, familyMessage.GetDescriptor()->FindFieldByNumber(1), method);
    return *fr.MutableMessage(&familyMessage, familyMessage.GetDescriptor()->FindFieldByNumber(method + 1));
}

// An envelope of `family` and `method` with sequence 7 and version "1.0"
// whose method message `fill` sets up (type M is that message's class).
template <typename M>
ZTIMProtocol familyEnvelope(int family, int method, const std::function<void(M&)>& fill = {}) {
    ZTIMProtocol envelope;
    envelope.set_family_type(static_cast<ZTIMProtocol::FamilyType>(family));
    envelope.set_seq_id(7);
    envelope.set_version("1.0");
    M& message = dynamic_cast<M&>(methodMessage(envelope, family, method));
    if (fill) fill(message);
    return envelope;
}

// Every field of the method message populated from a running counter (see
// populateMessage), with sequence, version, "retry_id" and "retry" set.
inline ZTIMProtocol populatedFamilyEnvelope(int family, int method) {
    ZTIMProtocol envelope;
    envelope.set_family_type(static_cast<ZTIMProtocol::FamilyType>(family));
    envelope.set_seq_id(4242);
    envelope.set_version("2.1");
    envelope.set_retry_id("retry-9");
    envelope.set_retry("1");
    int counter = 0;
    populateMessage(methodMessage(envelope, family, method), counter);
    return envelope;
}

// A nested packet as a bytes field carries it: a chat message notice whose
// text holds a line feed, serialized, then the flag byte 0x01.
inline std::string nestedNoticeBytes(const std::string& text) {
    ZTIMProtocol notice;
    notice.set_family_type(ZTIMProtocol::MSG);
    notice.set_seq_id(11);
    notice.set_version("1.0");
    notice.mutable_family_msg()->set_method_type(FamilyMsg::MSG_NOTIFY);
    auto* msg = notice.mutable_family_msg()->mutable_msg_notify();
    msg->mutable_header()->set_msgid(77);
    msg->mutable_msg()->add_text()->set_c(text);
    return notice.SerializeAsString() + '\x01';
}

// The text packet a test expects: `firstLine` (without its line end), the
// parameter lines `params` ("name:value\r\n" each, any order) plus the content
// parameters of a non-empty `body` of `type`, printed in name order, the
// empty line and the body.
inline std::string expectedPacket(const std::string& firstLine, const std::string& params,
                                  const std::string& body, const std::string& type = "text") {
    std::map<std::string, std::string> lines;
    for (std::size_t at = 0; at < params.size();) {
        const std::size_t end = params.find("\r\n", at);
        const std::string line = params.substr(at, end - at);
        lines[line.substr(0, line.find(':'))] = line;
        at = end + 2;
    }
    if (!body.empty()) {
        lines["content-length"] = "content-length:" + std::to_string(body.size());
        lines["content-type"] = "content-type:" + type;
    }
    std::string text = firstLine + "\r\n";
    for (const auto& [name, line] : lines) text += line + "\r\n";
    return text + "\r\n" + body;
}

// The outcome of one conversion through the handler table: the handler's
// result (or the frame's, when no handler ran) and the packet text.
struct FamilyPacket {
    int result = 0;
    std::string text;
};

inline FamilyPacket convertFamily(const ZTIMProtocol& envelope) {
    FamilyPacket out;
    int handlerResult = 0;
    const int r = kocore::convert_envelope(envelope, out.text, handlerResult);
    out.result = handlerResult != 0 ? handlerResult : r;
    return out;
}

}  // namespace kotest
