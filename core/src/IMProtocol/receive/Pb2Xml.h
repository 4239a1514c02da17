// Converting whole envelopes into text packets: the steps the receive entry
// and the nested-packet converters share, and the converters of a packet that
// the server nests in a bytes field of another message. Pure functions of
// their arguments and the handler table, safe from any thread.
//
// Thread affinity: any thread; pure functions of their arguments and the
// handler table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ZTIMProtocol;

namespace kocore {

// Results of pb2xml and convert_envelope.
enum Pb2XmlResult : int {
    kPb2XmlOk = 0,
    kPb2XmlNotAnEnvelope = -1,  // the bytes do not parse as a complete envelope
    kPb2XmlNoHandler = -2,      // no handler for the envelope's family and method
    kPb2XmlHandlerFailed = -3,  // the handler returned non-zero
};

// Nested packets: a packet may nest another one at most this deep (each level
// grows by its Base64 form), and no nested packet's text may pass this size.
// Beyond either, the nested text is empty, as for any failed nested packet.
constexpr int kMaxNestedDepth = 3;
constexpr std::size_t kMaxNestedBytes = 16u << 20;

// Runs the envelope's handler on an empty header and body and, on success,
// replaces `out` with the packet: header lines, "\r\n", the body. On failure
// `out` is untouched; `handlerResult` holds what the handler returned (0 when
// none ran).
int convert_envelope(const ZTIMProtocol& envelope, std::string& out, int& handlerResult);

// One serialized envelope of `len` bytes into a complete text packet, with
// the same bytes the receive entry gives. 0, or a Pb2XmlResult with `out`
// untouched.
int pb2xml(const char* bytes, uint32_t len, std::string& out);

// The text of a packet nested in a bytes field: the last byte is a flag, the
// bytes before it the payload; with bit 0 set the payload is an envelope,
// converted by pb2xml, otherwise it is a text packet already and is returned
// as it is. Empty bytes, a failed conversion, a nesting deeper than
// kMaxNestedDepth or a text over kMaxNestedBytes give the empty text.
std::string bytes_to_protocol(std::string_view bytes);

// The core's Base64 form (lines of 72, then 71 characters) of what
// bytes_to_protocol gives; empty when that is empty or the form would pass
// kMaxNestedBytes.
std::string bytes_to_base64_protocol(std::string_view bytes);

}  // namespace kocore
