// The envelope operations of the receive path, behind a forward declaration:
// the entry and the handler table reach the received envelope only through
// these functions, so the large generated headers are compiled only in
// Pb2XmppEnvelope.cpp and in the family handlers.
//
// Thread affinity: none; stateless functions over an envelope the caller
// owns, safe from any thread.
#pragma once

#include "IMProtocol/send/Xmpp2PbEnvelope.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kocore {

class IMPacketHeader;

// Parses `len` bytes as one envelope: null when they are not a complete
// envelope (a required field missing included), when `len` is negative, or
// when `data` is null with a non-zero length. Zero bytes are an envelope with
// no field set.
EnvelopePtr parse_envelope(const void* data, int len);

// The envelope's `family_type`; 0 when absent. A value outside the protocol's
// families never gets here: parsing keeps it aside as an unknown field.
int32_t envelope_family_type(const ZTIMProtocol& envelope);

// The method type of the family message that `family_type` names: -1 for a
// family type outside 1 to 11, 0 when that family message or its method type
// is absent (another family's message is never read).
int32_t get_method_type(const ZTIMProtocol& envelope);

// The readable text form with the values of secret-named fields masked: what
// the debug switches of either direction may log.
std::string envelope_log_string(const ZTIMProtocol& envelope);

// True for the names of envelope fields whose values a log must not show:
// session cookies, keys, tokens and verification codes.
bool is_secret_field_name(std::string_view name);

// The common opening of every envelope-to-text handler: replaces `header`
// with one of `command`, `type` (an IMPacketHeader::Type), the envelope's
// `seq_id` and `version` (0 and empty when absent), sets "method" to `method`
// and copies "retry_id" and "retry" when the envelope carries them (an empty
// one included). Line breaks in the version and the two texts become blanks
// (see set_text_param). The handler then sets its family's parameters and body.
void open_header(const ZTIMProtocol& envelope, IMPacketHeader& header, const std::string& command,
                 int32_t type, const std::string& method);

}  // namespace kocore
