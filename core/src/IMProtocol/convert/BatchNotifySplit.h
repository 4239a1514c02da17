// The receive path's unpacking of the batched user notification ("user"
// "batch_notify" N): its binary body is a run of entries, each a 4-byte
// signed little-endian length and that many bytes of one serialized envelope.
// The packet itself is not delivered; each entry is converted on its own and
// delivered in its place. Stateless, safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kocore {

class IMPacketHeader;

// True when `header` heads a batched user notification.
bool is_batch_notify(const IMPacketHeader& header);

// Converts the entries of a batched notification's `body` with ConvertPB2XMPP
// and hands each text packet to `deliver`, in order. Entries are read only
// within `body`. The split stops at an entry length of 0 or less, at a length
// that runs past the body, at an entry that does not convert, and when 4
// bytes or fewer remain; the entries before the stop are delivered.
// `contentLength` is the packet's "content-length": a value above the bytes
// received is logged. Returns the number of packets delivered.
int split_batch_notify(std::string_view body, uint64_t contentLength,
                       const std::function<void(const std::string& packet)>& deliver);

}  // namespace kocore
