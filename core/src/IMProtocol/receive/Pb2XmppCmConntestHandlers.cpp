// cm and conntest packets from envelopes. The connection-test bytes are
// copied as they came, NUL and invalid text included: the body is a byte
// string with its own length, never read as C text.
#include "IMProtocol/receive/Pb2XmppCmConntestHandlers.h"

#include "IMProtocol/receive/Pb2XmppFamilyWriter.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

namespace kocore {

int pb2xmpp_cm_typ_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    open_family_packet(envelope, envelope.family_cm().typ_req(), "cm", IMPacketHeader::kTypeRequest, "typ",
                       header);
    return kPb2XmppOk;
}

int pb2xmpp_cm_typ_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string&) {
    open_family_packet(envelope, envelope.family_cm().typ_ack(), "cm", IMPacketHeader::kTypeAck, "typ",
                       header);
    return kPb2XmppOk;
}

int pb2xmpp_conntest_tu_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    const auto& notify = envelope.family_conntest().tu_notify();
    open_family_packet(envelope, notify, "conntest", IMPacketHeader::kTypeNotify, "TU", header);
    body = notify.binary_data();
    set_binary_body_params(header, body);
    return kPb2XmppOk;
}

}  // namespace kocore
