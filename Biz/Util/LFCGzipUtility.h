// ko::LFCGzipUtility: gzip data in memory. The statistics upload compresses
// its payload with it; the endpoint-discovery answer over the IM link is read
// with it.
//
// gzipData() writes one gzip stream (default level, 32 KiB window) and logs
// every failure; ungzipData() reads gzip or zlib data through ko::gunzip()
// and fails silently. Buffers are std::string / std::string_view of raw bytes.
//
// Thread affinity: stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class LFCGzipUtility {
public:
    LFCGzipUtility() = delete;

    // The gzip stream of `data`; none for empty data or data over 2 GiB
    // (logged at level 3) or when zlib fails (logged at level 2).
    static std::optional<std::string> gzipData(std::string_view data);
    // The inflated bytes; empty data comes back empty. None for anything but
    // one complete gzip or zlib stream, or output beyond `maxOutputBytes`.
    static std::optional<std::string> ungzipData(std::string_view data,
                                                 std::size_t maxOutputBytes = static_cast<std::size_t>(-1));

    // The texts the log lines give for zlib's codes.
    static const char* initErrorText(int code);
    static const char* deflateErrorText(int code);
};

}  // namespace ko
