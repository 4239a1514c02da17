// The packet conversion entries of the IM link. The application always speaks
// text packets; on the wire a packet travels as that text or, while conversion
// is on, as the protocol-buffer envelope. Stateless and safe from any thread
// once the handler table is filled.
//
// Thread affinity: any thread once the handler tables are filled; the
// conversions keep no state.
#pragma once

#include <string>

namespace kocore {

// Converts an outgoing text packet (`len` bytes, which the send path follows
// with one NUL byte) into a serialized envelope. True: `*out` is a tracked
// allocation of `outLen` bytes (release it with RecordFreeFunction). False:
// the packet goes out as text, unchanged; nothing was allocated and `*out` is
// untouched or null. Every outcome logs one line, never the packet's content.
bool ConvertXMPP2PB(const unsigned char* text, int len, unsigned char** out, int& outLen);

// Converts a received serialized envelope (`len` bytes) back into a text
// packet: header lines, the empty line, the body. True: `text` holds the whole
// packet. False: the caller drops the data; `text` is left as it was. Every
// failure logs one line, never the envelope's content.
bool ConvertPB2XMPP(const unsigned char* data, int len, std::string& text);

}  // namespace kocore
