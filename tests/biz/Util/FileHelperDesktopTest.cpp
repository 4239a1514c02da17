#include "Biz/Util/FileHelper.h"
#include "biz/fakes/FakeImageCodec.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ko {
namespace {

namespace fs = std::filesystem;

class FileHelperDesktopCodec {
public:
    FileHelperDesktopCodec() { setImageCodec(std::make_shared<kotest::FakeImageCodec>()); }
    ~FileHelperDesktopCodec() { setImageCodec(nullptr); }
};

TEST(FileHelperDesktopTest, ThumbnailsFitTheBoxKeepingTheirShape) {
    FileHelperDesktopCodec codec;
    const struct {
        int width, height, thumbWidth, thumbHeight;
    } cases[] = {
        {200, 100, 48, 24}, {100, 300, 16, 48}, {500, 500, 48, 48}, {10, 10, 48, 48},
        {70, 50, 48, 34},   {5000, 1, 48, 1},   {1, 5000, 1, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto jpeg = FileHelper::imageThumb(kotest::fakeImage(c.width, c.height));
        ASSERT_TRUE(jpeg);
        const auto size = kotest::jpegSize(*jpeg);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.thumbWidth);
        EXPECT_EQ(size->height, c.thumbHeight);
    }
    EXPECT_EQ(FileHelper::imageThumb("not an image"), std::nullopt);
    EXPECT_EQ(FileHelper::imageThumb(kotest::fakeImage(0, 10)), std::nullopt);
}

TEST(FileHelperDesktopTest, NoCodecNoThumbnail) {
    setImageCodec(nullptr);
    EXPECT_EQ(FileHelper::imageThumb(kotest::fakeImage(10, 10)), std::nullopt);
}

TEST(FileHelperDesktopTest, RevealShowsTheFileElseItsFolderElseTriesAnyway) {
    const auto dir = kotest::dataRoot() / "FileHelperDesktopTest" / "a b; $c 'd'";
    fs::create_directories(dir);
    std::ofstream(dir / "f%.txt") << "x";
    std::vector<std::string> shown;
    const FileHelper::Opener opener = [&](const std::string& path) { return shown.push_back(path), true; };

    EXPECT_TRUE(FileHelper::activeFileUrlOnFinder(dir / "f%.txt", opener));
    EXPECT_TRUE(FileHelper::activeFileUrlOnFinder((dir / "gone.txt").string(), opener));
    EXPECT_FALSE(FileHelper::activeFileUrlOnFinder((dir / "gone" / "gone.txt").string(), opener));
    // A file URL, percent-encoded as file URLs are.
    const auto url = "file://" + (kotest::dataRoot() / "FileHelperDesktopTest").string() +
                     "/a%20b%3B%20%24c%20%27d%27/f%25.txt";
    EXPECT_TRUE(FileHelper::activeFileUrlOnFinder(url, opener));

    const std::vector<std::string> expected = {(dir / "f%.txt").string(), dir.string(),
                                               (dir / "gone" / "gone.txt").string(),
                                               (dir / "f%.txt").string()};
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace ko
