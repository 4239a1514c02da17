// The one converter source that sees the generated envelope: everything else
// in the frame works through these functions, so the large generated headers
// are compiled only here and in the family handlers.
//
// Serialization checks completeness itself. The library treats serializing a
// message with a missing required field as a fatal error and ends the process;
// the send path must instead leave such a packet on text.
#include "IMProtocol/send/Xmpp2PbEnvelope.h"

#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <climits>

namespace kocore {

void EnvelopeDeleter::operator()(ZTIMProtocol* envelope) const {
    delete envelope;
}

EnvelopePtr new_envelope() {
    return EnvelopePtr(new ZTIMProtocol);
}

std::size_t envelope_byte_size(const ZTIMProtocol& envelope) {
    return envelope.ByteSizeLong();
}

std::string envelope_debug_string(const ZTIMProtocol& envelope) {
    return envelope.DebugString();
}

bool serialize_message_checked(const google::protobuf::MessageLite& message, void* out, std::size_t size) {
    if (!message.IsInitialized() || size > static_cast<std::size_t>(INT_MAX)) return false;
    return message.SerializePartialToArray(out, static_cast<int>(size));
}

bool serialize_message_checked(const google::protobuf::MessageLite& message, std::string& out) {
    if (!message.IsInitialized()) return false;
    return message.SerializePartialToString(&out);
}

bool serialize_envelope(const ZTIMProtocol& envelope, void* out, std::size_t size) {
    return serialize_message_checked(envelope, out, size);
}

bool serialize_envelope(const ZTIMProtocol& envelope, std::string& out) {
    return serialize_message_checked(envelope, out);
}

int open_envelope(const IMPacketHeader& header, ZTIMProtocol& envelope, int familyType) {
    envelope.set_family_type(static_cast<ZTIMProtocol_FamilyType>(familyType));
    envelope.set_seq_id(header.sequence());
    envelope.set_version(header.version());
    int consumed = 0;
    if (header.hasParam("retry_id")) {
        envelope.set_retry_id(header.getParam("retry_id"));
        ++consumed;
    }
    if (header.hasParam("retry")) {
        envelope.set_retry(header.getParam("retry"));
        ++consumed;
    }
    return consumed;
}

}  // namespace kocore
