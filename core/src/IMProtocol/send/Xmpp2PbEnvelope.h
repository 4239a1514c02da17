// The envelope operations the converter entries and handlers share, behind a
// forward declaration: the generated schema headers are large, so only the
// files that fill family messages include them.
//
// Thread affinity: none; stateless functions over an envelope the caller
// owns, safe from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class ZTIMProtocol;

namespace google::protobuf {
class MessageLite;
}

namespace kocore {

class IMPacketHeader;

// The largest serialized envelope that may be sent, in bytes.
constexpr std::size_t kMaxEnvelopeBytes = 131072;

struct EnvelopeDeleter {
    void operator()(ZTIMProtocol* envelope) const;
};
using EnvelopePtr = std::unique_ptr<ZTIMProtocol, EnvelopeDeleter>;

// A fresh envelope with no field set.
EnvelopePtr new_envelope();

// Size of the envelope's wire encoding, in bytes.
std::size_t envelope_byte_size(const ZTIMProtocol& envelope);

// The envelope's readable text form, for debug logs.
std::string envelope_debug_string(const ZTIMProtocol& envelope);

// Serializes a message whose required fields are all present; refuses an
// incomplete one (false, output untouched), which the protocol-buffer library
// would otherwise treat as a fatal error. The buffer form also fails when the
// encoding does not fit `size` bytes; the string form replaces `out` on success.
bool serialize_message_checked(const google::protobuf::MessageLite& message, void* out, std::size_t size);
bool serialize_message_checked(const google::protobuf::MessageLite& message, std::string& out);
// The same for the envelope.
bool serialize_envelope(const ZTIMProtocol& envelope, void* out, std::size_t size);
bool serialize_envelope(const ZTIMProtocol& envelope, std::string& out);

// The common opening of every handler, without the family message: sets
// `family_type` to `familyType` (a ZTIMProtocol::FamilyType value), `seq_id`
// and `version` from the first line, and copies the header parameters
// "retry_id" and "retry" when present. Returns how many of those two it
// consumed. The caller creates its family message and sets its method type.
int open_envelope(const IMPacketHeader& header, ZTIMProtocol& envelope, int familyType);

}  // namespace kocore
