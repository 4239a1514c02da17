// The nested entry of the converter: a text packet carried inside another
// packet (Base64 in an attribute) becomes the bytes of its own envelope, or
// stays its text when it does not convert. Neither the disable list nor the
// size limit of the send path applies here. Safe from any thread once the
// handler table is filled.
//
// Thread affinity: any thread once the handler table is filled.
#pragma once

#include <string>
#include <string_view>

namespace kocore {

// Flag byte that ends nested bytes: what comes before it is a serialized
// envelope, or the packet text itself.
constexpr char kNestedEnvelopeFlag = '\x01';
constexpr char kNestedTextFlag = '\x00';

// Converts one whole text packet (header and body, `len` bytes) into the
// serialized bytes of its envelope in `out` (replaced on success). Returns 0;
// -1 when the header does not parse or the handler reports a negative body
// length; -2 when no handler serves the key; -3 for any other handler failure;
// -5 when the envelope does not serialize (an incomplete envelope included).
// The body length is the header's "content-length" (0 when absent), cut down
// to the bytes that follow the header; white space before the body is skipped
// while more bytes remain than the body length.
int xml2pb(const char* packet, int len, std::string& out, bool check);

// The nested bytes of a text packet: empty for an empty text; else the
// serialized envelope (converted with the check flag) followed by
// kNestedEnvelopeFlag, or the text followed by kNestedTextFlag.
std::string protocol_to_bytes(std::string_view text);

// protocol_to_bytes of what the Base64 `text` decodes to (the core's coder:
// characters outside the alphabet are skipped).
std::string base64_protocol_to_bytes(const std::string& text);

}  // namespace kocore
