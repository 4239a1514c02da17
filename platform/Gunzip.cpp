// Inflation of gzip or zlib data in memory with geometric buffer growth and a
// caller's size cap. zlib counts in 32-bit units (uInt), so input and output
// are fed in slices of at most 1 GiB.
#include "platform/Gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace ko {

namespace {

constexpr int kGunzipWindowBits = 47;  // 15 | 32: 32 KiB window, gzip or zlib header detected
constexpr std::size_t kGunzipSlice = std::size_t{1} << 30;

}  // namespace

std::optional<std::string> gunzip(std::string_view data, std::size_t maxOutputBytes) {
    if (data.empty()) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, kGunzipWindowBits) != Z_OK) return std::nullopt;

    std::string out;
    std::size_t written = 0;
    std::size_t start = data.size() + data.size() / 2;
    out.resize(std::min(std::max<std::size_t>(start, 64), maxOutputBytes));
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (written == out.size()) {
            if (out.size() >= maxOutputBytes) break;  // the cap is reached and more is coming
            const std::size_t grown = out.size() > maxOutputBytes / 2 ? maxOutputBytes : out.size() * 2;
            out.resize(grown);
        }
        const std::size_t inSlice = std::min(data.size() - consumed, kGunzipSlice);
        const std::size_t outSlice = std::min(out.size() - written, kGunzipSlice);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
        stream.avail_in = static_cast<uInt>(inSlice);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        stream.avail_out = static_cast<uInt>(outSlice);
        status = inflate(&stream, Z_SYNC_FLUSH);
        consumed += inSlice - stream.avail_in;
        written += outSlice - stream.avail_out;
        // No progress and nothing left to read: the stream is truncated.
        if (status == Z_OK && stream.avail_in == 0 && consumed == data.size() && stream.avail_out > 0) {
            status = Z_BUF_ERROR;
        }
    }
    const bool ended = inflateEnd(&stream) == Z_OK;
    if (status != Z_STREAM_END || !ended) return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace ko
