// ko::gunzip: the program's one routine that inflates gzip or zlib data held
// in memory.
//
// The header is detected (zlib's window bits 47: a 32 KiB window, gzip or
// zlib wrapper). The output buffer starts at one and a half times the input
// and doubles whenever it is full, so highly compressed data inflates in
// linear time. Only a complete stream counts: truncated or corrupt data, or
// output beyond the caller's cap, gives nothing. Bytes after the end of the
// first stream are ignored.
//
// Thread affinity: stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

// No cap: output may grow until memory runs out.
inline constexpr std::size_t kGunzipNoCap = static_cast<std::size_t>(-1);

// The inflated bytes of `data`; none when it is not one complete stream or
// the result would be longer than `maxOutputBytes`. Empty input gives
// nothing too; callers that pass empty data through decide that themselves.
std::optional<std::string> gunzip(std::string_view data, std::size_t maxOutputBytes = kGunzipNoCap);

}  // namespace ko
