#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/FileHelper.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace ko {
namespace {

namespace fs = std::filesystem;

fs::path fileDigestTestFile(const std::string& name, const std::string& bytes) {
    const auto dir = kotest::dataRoot() / "FileHelperDigestTest" / "odd \"name\"; $x";
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
}

// A reference CRC-32 (reflected 0xEDB88320), bit by bit.
std::string fileDigestReferenceCrc(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc ^ 0xffffffffu);
    return text;
}

std::string fileDigestUpper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

const FileHelper::CancelAction kFileDigestNeverCancel = [] { return false; };

TEST(FileHelperDigestTest, PublishedVectorsInUpperCase) {
    const struct {
        const char* bytes;
        const char* md5;
        const char* crc;
    } vectors[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E", "00000000"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72", "352441C2"},
        {"123456789", "25F9E794323B453885F5181F1B624D0B", "CBF43926"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6", "414FA339"},
    };
    int n = 0;
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.bytes);
        const auto path = fileDigestTestFile("vector" + std::to_string(n++), v.bytes);
        EXPECT_EQ(FileHelper::md5HashOfFileAtPath(path), v.md5);
        EXPECT_EQ(FileHelper::md5HashOfFileAtPath(path, kFileDigestNeverCancel), v.md5);
        EXPECT_EQ(FileHelper::crc32OfFileAtPath(path, kFileDigestNeverCancel), v.crc);
        EXPECT_EQ(fileDigestReferenceCrc(v.bytes), v.crc);
    }
}

TEST(FileHelperDigestTest, LargeFilesMatchTheWholeBufferDigests) {
    for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1000, std::size_t{4095}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
        const auto path = fileDigestTestFile("large", bytes);
        EXPECT_EQ(FileHelper::md5HashOfFileAtPath(path, kFileDigestNeverCancel),
                  fileDigestUpper(DataIMNET::MD5(bytes)));
        EXPECT_EQ(FileHelper::crc32OfFileAtPath(path, kFileDigestNeverCancel), fileDigestReferenceCrc(bytes));
    }
}

TEST(FileHelperDigestTest, ACancelGivesTheEmptyTextNotNothing) {
    const auto path = fileDigestTestFile("cancelled", std::string(3 * 4096, 'c'));
    for (int readsBeforeCancel : {0, 1, 2}) {
        SCOPED_TRACE(readsBeforeCancel);
        int asked = 0;
        const FileHelper::CancelAction cancel = [&] { return asked++ >= readsBeforeCancel; };
        EXPECT_EQ(FileHelper::md5HashOfFileAtPath(path, cancel), "");
        EXPECT_EQ(asked, readsBeforeCancel + 1);
        asked = 0;
        EXPECT_EQ(FileHelper::crc32OfFileAtPath(path, cancel), "");
    }
    // Asked once per read and once more before the read that finds the end.
    int asked = 0;
    EXPECT_EQ(FileHelper::crc32OfFileAtPath(path, [&] { return ++asked, false; }),
              fileDigestReferenceCrc(std::string(3 * 4096, 'c')));
    EXPECT_EQ(asked, 4);
}

TEST(FileHelperDigestTest, AMissingFileOrAFolderHasNoDigest) {
    const auto dir = fileDigestTestFile("present", "x").parent_path();
    for (const auto& path : {dir / "missing", dir, fs::path()}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(FileHelper::md5HashOfFileAtPath(path), std::nullopt);
        EXPECT_EQ(FileHelper::md5HashOfFileAtPath(path, kFileDigestNeverCancel), std::nullopt);
        EXPECT_EQ(FileHelper::crc32OfFileAtPath(path, kFileDigestNeverCancel), std::nullopt);
        EXPECT_FALSE(FileHelper::isFileMd5Exists("D41D8CD98F00B204E9800998ECF8427E", path));
    }
}

TEST(FileHelperDigestTest, TheMd5CheckComparesTheUpperCaseTextExactly) {
    const auto path = fileDigestTestFile("abc", "abc");
    EXPECT_TRUE(FileHelper::isFileMd5Exists("900150983CD24FB0D6963F7D28E17F72", path));
    EXPECT_FALSE(FileHelper::isFileMd5Exists("900150983cd24fb0d6963f7d28e17f72", path));
    EXPECT_EQ(FileHelper::Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// A caller's own digest: a byte sum, to show the context drives the stream.
TEST(FileHelperDigestTest, ACallersContextDrivesTheStream) {
    std::uint16_t sum = 0;
    FileHashComputationContext context{
        [](void* state) { return *static_cast<std::uint16_t*>(state) = 0, true; },
        [](void* state, const void* data, std::size_t length) {
            auto& s = *static_cast<std::uint16_t*>(state);
            for (std::size_t i = 0; i < length; ++i)
                s = static_cast<std::uint16_t>(s + static_cast<const unsigned char*>(data)[i]);
            return true;
        },
        [](unsigned char* digest, void* state) {
            const auto s = *static_cast<std::uint16_t*>(state);
            digest[0] = static_cast<unsigned char>(s >> 8);
            digest[1] = static_cast<unsigned char>(s);
            return true;
        },
        2, &sum};
    const auto path = fileDigestTestFile("sum", std::string(5000, '\x01'));
    EXPECT_EQ(FileHelper::hashOfFileAtPath(path, context), "1388");  // 5000
    EXPECT_EQ(FileHelper::hashOfFileAtPath(path, context, [] { return true; }), "");

    FileHashComputationContext empty;
    EXPECT_EQ(FileHelper::hashOfFileAtPath(path, empty), std::nullopt);
}

TEST(FileHelperDigestTest, Md5ToBmd5IsTheBase64OfTheDigestBytes) {
    const auto lower = FileHelper::md5ToBmd5("d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(lower->size(), 24u);
    EXPECT_EQ(FileHelper::md5ToBmd5("D41D8CD98F00B204E9800998ECF8427E"), lower);
    EXPECT_EQ(FileHelper::md5ToBmd5("D41D8CD98F00B204E9800998ECF8427E0"), lower);  // odd digit ignored
    EXPECT_EQ(FileHelper::md5ToBmd5(""), "");
    for (const char* bad : {"zz", "d41d8cd98f00b204e9800998ecf8427g", "0x12"})
        EXPECT_EQ(FileHelper::md5ToBmd5(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace ko
