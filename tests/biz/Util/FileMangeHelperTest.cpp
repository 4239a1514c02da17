#include "Biz/Util/FileMangeHelper.h"

#include "Biz/Util/DataIMNET.h"
#include "biz/fakes/FakeImageCodecForCache.h"
#include "biz/fakes/FakeImageCompressor.h"
#include "platform/Clock.h"
#include "platform/ManualClock.h"
#include "platform/Paths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using ko::FileMangeHelper;
using ko::IImageCodec;
using kotest::FakeImageCodecForCache;
using kotest::FakeImageCompressor;

constexpr std::size_t kFileMangeKB = 1024;

class FileMangeHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(ko::Paths::cacheDir(), ec);  // each test starts with no cache folders
        ko::setImageCodec(std::make_shared<FakeImageCodecForCache>());
    }
    void TearDown() override {
        ko::setImageCodec(nullptr);
        ko::setImageCompressor(nullptr);
    }
    std::shared_ptr<FakeImageCompressor> installCompressor(
        FakeImageCompressor::Answer answer = FakeImageCompressor::Answer::kAtOnce) {
        auto compressor = std::make_shared<FakeImageCompressor>(answer);
        ko::setImageCompressor(compressor);
        return compressor;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(FileMangeHelperTest, FoldersLieUnderTheCacheBaseAndExist) {
    const std::string base = ko::Paths::cacheDir().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {FileMangeHelper::GetKoImageDir(), base + "/Share/images/"},
        {FileMangeHelper::getKoCustomImageDir(), base + "/Share/emotions/"},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(fs::is_directory(got));
    }
    EXPECT_EQ(FileMangeHelper::getCrashFilePath(), base + "/CrashReport/zantomacko");
    EXPECT_TRUE(fs::is_directory(base + "/CrashReport"));
    EXPECT_EQ(FileMangeHelper::GetKoLocalImagePathByMD5("abc", "gif"), base + "/Share/images/abc.gif");
    EXPECT_EQ(FileMangeHelper::getKoLocalCustomImagePathByMD5("abc", "png"),
              base + "/Share/emotions/abc.png");
}

TEST_F(FileMangeHelperTest, TemporaryNameFollowsTheClockInWholeSeconds) {
    auto clock =
        std::make_shared<ko::ManualClock>(ko::Clock::WallTime(std::chrono::milliseconds(1'700'000'000'250)));
    ko::Clock::setDefaultClock(clock);
    const std::string first = FileMangeHelper::GetKoTmpImagePathByTime();
    clock->advance(std::chrono::milliseconds(700));
    EXPECT_EQ(FileMangeHelper::GetKoTmpImagePathByTime(), first);
    EXPECT_EQ(first, FileMangeHelper::GetKoImageDir() + "1700000000.png");
    clock->advance(std::chrono::milliseconds(100));
    EXPECT_EQ(FileMangeHelper::GetKoTmpImagePathByTime(),
              FileMangeHelper::GetKoImageDir() + "1700000001.png");
    ko::Clock::setDefaultClock(nullptr);
}

TEST_F(FileMangeHelperTest, CustomImageConversionByKindAndSize) {
    auto compressor = installCompressor();
    struct Case {
        const char* what;
        IImageCodec::ImageType type;
        std::size_t size;
        bool converted;
        int compressorCalls;
    };
    const std::vector<Case> cases = {
        {"500 KB PNG", IImageCodec::kPNG, 500 * kFileMangeKB, false, 0},
        {"1 MiB GIF, at the limit", IImageCodec::kGIF, 1024 * kFileMangeKB, false, 0},
        {"2 MB JPEG", IImageCodec::kJPEG, 2000 * kFileMangeKB, true, 1},
        {"10 KB TIFF", IImageCodec::kTIFF, 10 * kFileMangeKB, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = compressor->calls();
        const auto path =
            FileMangeHelper::ConvertImageToCustomImage(FakeImageCodecForCache::makeImage(c.type, c.size));
        EXPECT_EQ(compressor->calls() - before, c.compressorCalls);
        ASSERT_EQ(path.has_value(), c.converted);
        if (!path) continue;
        EXPECT_EQ(fs::path(*path).parent_path().string() + "/", FileMangeHelper::getKoCustomImageDir());
        EXPECT_EQ(fs::path(*path).extension(), ".png");
        const std::string written = readFile(*path);
        EXPECT_LT(written.size(), FileMangeHelper::kImageSizeLimit);
        EXPECT_EQ(fs::path(*path).stem(), ko::DataIMNET::MD5(written));
    }
    EXPECT_EQ(compressor->targets(), std::vector<double>{1048576.0});
}

TEST_F(FileMangeHelperTest, CompressionWaitsForEveryKindOfAnswer) {
    const std::string big = FakeImageCodecForCache::makeImage(IImageCodec::kJPEG, 3000 * kFileMangeKB);
    const std::size_t pngSize = FakeImageCodecForCache().pngData(big)->size();
    struct Case {
        FakeImageCompressor::Answer answer;
        std::size_t expectedSize;
    };
    for (const auto& c : std::vector<Case>{{FakeImageCompressor::Answer::kAtOnce, pngSize / 4},
                                           {FakeImageCompressor::Answer::kLater, pngSize / 4},
                                           {FakeImageCompressor::Answer::kDropped, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        kotest::LogCapture log;
        installCompressor(c.answer);
        const std::string result = FileMangeHelper::compressedImageDataByLubanStrategy(big, 1048576);
        EXPECT_EQ(result.size(), c.expectedSize);
        EXPECT_EQ(log.errorsContaining("Begin to compress File: fileSize=" + std::to_string(pngSize)), 1);
        EXPECT_EQ(log.errorsContaining("Failed to compress File"), c.expectedSize == 0 ? 1 : 0);
    }
}

TEST_F(FileMangeHelperTest, ResultStillOverTheLimitIsReturnedAndLogged) {
    kotest::LogCapture log;
    ko::setImageCompressor(std::make_shared<FakeImageCompressor>(FakeImageCompressor::Answer::kAtOnce, 0.9));
    const std::string big = FakeImageCodecForCache::makeImage(IImageCodec::kPNG, 2000 * kFileMangeKB);
    const std::string result = FileMangeHelper::compressedImageDataByLubanStrategy(big, 1048576);
    EXPECT_GT(result.size(), 1048576u);
    EXPECT_EQ(log.errorsContaining("Failed to compress File: fileSize=" + std::to_string(result.size()) +
                                   ", MD5=" + ko::DataIMNET::MD5(result)),
              1);
}

TEST_F(FileMangeHelperTest, SmallImageNeverReachesTheCompressor) {
    auto compressor = installCompressor();
    const std::string small = FakeImageCodecForCache::makeImage(IImageCodec::kJPEG, 300 * kFileMangeKB);
    const std::string result = FileMangeHelper::compressedImageDataByLubanStrategy(small, 1048576);
    EXPECT_EQ(result, *FakeImageCodecForCache().pngData(small));
    EXPECT_EQ(compressor->calls(), 0);
    const auto tiffPath = FileMangeHelper::ConvertTIFFDataToLocalPng(small);
    ASSERT_TRUE(tiffPath);
    EXPECT_EQ(readFile(*tiffPath), result);
    EXPECT_EQ(*tiffPath, FileMangeHelper::GetKoLocalImagePathByMD5(ko::DataIMNET::MD5(result), "png"));
}

TEST_F(FileMangeHelperTest, DataThatIsNoImageGivesNothing) {
    auto compressor = installCompressor();
    kotest::LogCapture log;
    const std::string junk(2 * 1048576, 'j');
    EXPECT_EQ(FileMangeHelper::compressedImageDataByLubanStrategy(junk, 1048576), "");
    EXPECT_EQ(log.errorsContaining("Failed to compress File: fileSize=0, MD5=Nill"), 1);
    EXPECT_FALSE(FileMangeHelper::ConvertImageToCustomImage(junk));
    EXPECT_FALSE(FileMangeHelper::ConvertTIFFDataToLocalPng(junk));
    EXPECT_FALSE(FileMangeHelper::ConvertTIFFDataToLocalPng(""));
    EXPECT_EQ(compressor->calls(), 0);
    EXPECT_TRUE(fs::is_empty(FileMangeHelper::getKoCustomImageDir()));
}

TEST_F(FileMangeHelperTest, FailedWritesGiveNoPath) {
    kotest::LogCapture log;
    const std::string tiff = FakeImageCodecForCache::makeImage(IImageCodec::kTIFF, 10 * kFileMangeKB);
    const std::string png = *FakeImageCodecForCache().pngData(tiff);
    // A folder where the file should go makes the write fail.
    const std::string custom =
        FileMangeHelper::getKoLocalCustomImagePathByMD5(ko::DataIMNET::MD5(png), "png");
    fs::create_directories(custom);
    EXPECT_FALSE(FileMangeHelper::ConvertImageToCustomImage(tiff));
    EXPECT_EQ(log.errorsContaining("Failed to write to File: strPath=" + custom), 1);

    const std::string saved = FileMangeHelper::GetKoLocalImagePathByMD5(ko::DataIMNET::MD5(tiff), "tiff");
    fs::create_directories(saved);
    EXPECT_FALSE(FileMangeHelper::SaveImageDataToImageCacheFolder(tiff));
    // Nothing half-written is left beside the targets.
    for (const auto& dir : {FileMangeHelper::GetKoImageDir(), FileMangeHelper::getKoCustomImageDir()}) {
        for (const auto& e : fs::directory_iterator(dir)) EXPECT_TRUE(fs::is_directory(e.path())) << e.path();
    }
}

TEST_F(FileMangeHelperTest, SavedImagesAreNamedByTheirBytes) {
    const std::string gif = FakeImageCodecForCache::makeImage(IImageCodec::kGIF, 4000);
    const auto path = FileMangeHelper::SaveImageDataToImageCacheFolder(gif);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, FileMangeHelper::GetKoImageDir() + ko::DataIMNET::MD5(gif) + ".gif");
    EXPECT_EQ(readFile(*path), gif);
    EXPECT_EQ(FileMangeHelper::fileSizeAtPath(*path), gif.size());
    EXPECT_EQ(FileMangeHelper::fileDataAtPath(*path), gif);
    const std::string unknown(64, 'u');
    const auto plain = FileMangeHelper::SaveImageDataToImageCacheFolder(unknown);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, FileMangeHelper::GetKoImageDir() + ko::DataIMNET::MD5(unknown));
    EXPECT_EQ(FileMangeHelper::fileSizeAtPath(*plain + ".missing"), 0u);
    EXPECT_FALSE(FileMangeHelper::fileDataAtPath(*plain + ".missing"));
    EXPECT_FALSE(FileMangeHelper::fileDataAtPath(FileMangeHelper::GetKoImageDir()));
}

TEST_F(FileMangeHelperTest, CreateDirectoryOnlyWhereNothingIs) {
    const std::string base = ko::Paths::cacheDir().string();
    ko::Error error;
    EXPECT_TRUE(FileMangeHelper::createDirectoryIfNotExitsWithPath(base + "/a/b/c", &error));
    EXPECT_TRUE(fs::is_directory(base + "/a/b/c"));
    EXPECT_TRUE(FileMangeHelper::createDirectoryIfNotExitsWithPath(base + "/a/b/c", &error));
    EXPECT_FALSE(error);
    std::ofstream(base + "/a/file") << "x";
    EXPECT_FALSE(FileMangeHelper::createDirectoryIfNotExitsWithPath(base + "/a/file", &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(FileMangeHelper::createDirectoryIfNotExitsWithPath(base + "/a/file/below", nullptr));
    EXPECT_EQ(readFile(base + "/a/file"), "x");
}

}  // namespace
