// Inflation of gzip or zlib data in memory with geometric buffer growth and a
// caller's size cap. A gzip stream's trailer tells the output's length, which
// sizes the first buffer when it is plausible, so a typical answer is inflated
// into one buffer without growing. zlib counts in 32-bit units (uInt), so input and output
// are fed in slices of at most 1 GiB.
#include "platform/Gunzip.h"

#include <zlib.h>

#include <algorithm>

namespace ko {

namespace {

constexpr int kGunzipWindowBits = 47;  // 15 | 32: 32 KiB window, gzip or zlib header detected
constexpr std::size_t kGunzipSlice = std::size_t{1} << 30;
// deflate packs at most about 1032 bytes into one; a larger size claim is false.
constexpr std::size_t kGunzipMaxRatio = 1032;
// A size claim from the data is trusted up to this much before the first byte is
// inflated; beyond it the buffer grows as the output comes.
constexpr std::size_t kGunzipMaxHint = std::size_t{64} << 20;

// The first buffer size: the gzip trailer's length of the output (modulo
// 2^32) when it is plausible for this input, else one and a half times the
// input. Either way never above the cap.
std::size_t gunzipFirstSize(std::string_view data, std::size_t maxOutputBytes) {
    std::size_t size = data.size() + data.size() / 2;
    const bool gzipHeader = data.size() >= 18 && static_cast<unsigned char>(data[0]) == 0x1F &&
                            static_cast<unsigned char>(data[1]) == 0x8B;
    if (gzipHeader) {
        const auto* tail = reinterpret_cast<const unsigned char*>(data.data() + data.size() - 4);
        const std::size_t claimed = std::size_t{tail[0]} | std::size_t{tail[1]} << 8 |
                                    std::size_t{tail[2]} << 16 | std::size_t{tail[3]} << 24;
        if (claimed <= data.size() * kGunzipMaxRatio && claimed <= kGunzipMaxHint)
            size = std::max(size, claimed);
    }
    return std::min(std::max<std::size_t>(size, 64), maxOutputBytes);
}

}  // namespace

std::optional<std::string> gunzip(std::string_view data, std::size_t maxOutputBytes) {
    if (data.empty()) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, kGunzipWindowBits) != Z_OK) return std::nullopt;

    std::string out;
    std::size_t written = 0;
    out.resize(gunzipFirstSize(data, maxOutputBytes));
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
