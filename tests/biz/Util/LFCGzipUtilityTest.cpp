#include "Biz/Util/LFCGzipUtility.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

using ko::LFCGzipUtility;

std::string lfcGzipZlibWrapped(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
              Z_OK);
    out.resize(size);
    return out;
}

std::string lfcGzipNoise(std::size_t size) {
    std::mt19937 gen(7);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

TEST(LFCGzipUtilityTest, OneByteGivesAGzipStreamThatReadsBack) {
    const auto packed = LFCGzipUtility::gzipData("x");
    ASSERT_TRUE(packed);
    ASSERT_GE(packed->size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>((*packed)[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>((*packed)[1]), 0x8B);
    EXPECT_EQ(LFCGzipUtility::ungzipData(*packed), "x");
}

TEST(LFCGzipUtilityTest, RoundTripsGzipAndReadsZlibWrappedData) {
    const std::vector<std::string> inputs = {std::string(1, '\0'), "hello, hello, hello",
                                             lfcGzipNoise(100'000),
                                             std::string(3'000'000, 'a') + lfcGzipNoise(5000)};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        const auto packed = LFCGzipUtility::gzipData(input);
        ASSERT_TRUE(packed);
        EXPECT_EQ(LFCGzipUtility::ungzipData(*packed), input);
        EXPECT_EQ(LFCGzipUtility::ungzipData(lfcGzipZlibWrapped(input)), input);
    }
}

TEST(LFCGzipUtilityTest, HighlyCompressedDataInflatesCompletely) {
    const std::string big(10'000'000, 'z');  // about 1,000:1
    const auto packed = LFCGzipUtility::gzipData(big);
    ASSERT_TRUE(packed);
    ASSERT_LT(packed->size() * 500, big.size());
    const auto back = LFCGzipUtility::ungzipData(*packed);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == big);
    // The caller's cap refuses output beyond it and accepts output exactly at it.
    EXPECT_FALSE(LFCGzipUtility::ungzipData(*packed, big.size() - 1));
    EXPECT_TRUE(LFCGzipUtility::ungzipData(*packed, big.size()));
}

TEST(LFCGzipUtilityTest, BrokenInputGivesNothingAndEmptyComesBackEmpty) {
    const std::string input = lfcGzipNoise(20'000) + std::string(20'000, 'q');
    const std::string packed = *LFCGzipUtility::gzipData(input);
    std::string corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut in the middle", packed.substr(0, packed.size() / 2)},
        {"trailer missing", packed.substr(0, packed.size() - 4)},
        {"header only", packed.substr(0, 10)},
        {"not compressed", "plain text, no stream"},
        {"corrupt", corrupt},
    };
    for (const auto& [what, data] : cases) EXPECT_FALSE(LFCGzipUtility::ungzipData(data)) << what;
    EXPECT_EQ(LFCGzipUtility::ungzipData(""), std::string());
}

TEST(LFCGzipUtilityTest, EmptyInputIsRefusedWithTheErrorLine) {
    kotest::LogCapture log;
    EXPECT_FALSE(LFCGzipUtility::gzipData(""));
    EXPECT_EQ(log.errorsContaining("Error: Can't compress an empty or null NSData object."), 1);
}

}  // namespace
