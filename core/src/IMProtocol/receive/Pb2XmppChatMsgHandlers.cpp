// The three chat message handlers: one algorithm over the notice, the sync
// notice and the request, which differ only in the fields their header and
// body messages hold (the sync notice's verification fields, the request's
// platform and missing recall, unread and follow fields, the request's body
// without a risk hint, and the type of a name card's head "t"); the writers
// follow each message's own fields, so those differences need no code here.
#include "IMProtocol/receive/Pb2XmppChatMsgHandlers.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppMsgBody.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {
namespace {

template <typename Source>
int convertChatMessage(const ZTIMProtocol& envelope, const Source& source, int32_t kind, const char* method,
                       IMPacketHeader& header, std::string& body) {
    open_header(envelope, header, "msg", kind, method);
    write_chat_header_params(source.header(), header);
    return write_chat_msg_body(source.has_msg() ? &source.msg() : nullptr, header, body);
}

}  // namespace

int pb2xmpp_msg_msg_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    return convertChatMessage(envelope, envelope.family_msg().msg_notify(), IMPacketHeader::kTypeNotify,
                              "msg_notify", header, body);
}

int pb2xmpp_msg_msg_sync_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    return convertChatMessage(envelope, envelope.family_msg().msg_sync_notify(), IMPacketHeader::kTypeNotify,
                              "msg_sync", header, body);
}

int pb2xmpp_msg_msg_request_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    return convertChatMessage(envelope, envelope.family_msg().msg_request_req(), IMPacketHeader::kTypeRequest,
                              "msg_request", header, body);
}

}  // namespace kocore
