#include "platform/Gunzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

std::string gunzipTestGzip(const std::string& data) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(GunzipTest, InflatesAcrossManyGrowthsAndHonoursTheCap) {
    // Output sizes around the growth steps of a one-and-a-half-times start.
    for (std::size_t size : {1u, 63u, 64u, 65u, 4096u, 1'000'000u}) {
        SCOPED_TRACE(size);
        const std::string data(size, 'k');
        const std::string packed = gunzipTestGzip(data);
        EXPECT_EQ(ko::gunzip(packed), data);
        EXPECT_EQ(ko::gunzip(packed, size), data);
        EXPECT_FALSE(ko::gunzip(packed, size - 1));
    }
}

TEST(GunzipTest, OnlyACompleteStreamCounts) {
    const std::string packed = gunzipTestGzip(std::string(50'000, 'r') + "tail");
    EXPECT_FALSE(ko::gunzip(""));
    EXPECT_FALSE(ko::gunzip(packed.substr(0, packed.size() - 1)));
    EXPECT_FALSE(ko::gunzip("\x1f\x8b"));
}

TEST(GunzipTest, TheLengthClaimedAtTheEndOnlySizesTheFirstBuffer) {
    // Bytes after the end of the stream are ignored, whatever length their
    // last four bytes seem to claim: none, far too much, a little, or more than
    // the cap.
    const std::string data = std::string(50'000, 'r') + "tail";
    const std::string packed = gunzipTestGzip(data);
    auto claim = [](std::uint32_t n) {
        return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                           static_cast<char>(n >> 24)};
    };
    for (const std::string& tail :
         {std::string("junk"), claim(0), claim(3), claim(200'000), claim(0xFFFFFFFF)}) {
        EXPECT_EQ(ko::gunzip(packed + tail), data);
        EXPECT_FALSE(ko::gunzip(packed + tail, data.size() - 1));
    }
}

}  // namespace
