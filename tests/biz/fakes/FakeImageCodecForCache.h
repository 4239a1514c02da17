// An image codec over made-up image bytes: a real format's magic number
// followed by filler. It tells the type from the magic numbers, "renders" an
// image as PNG by putting the PNG magic in front of the bytes after the input's
// magic (so a PNG rendering is about as large as the input), and answers
// nothing for data without a known magic. makeImage() builds such bytes.
#pragma once

#include "Biz/interfaces/IImageCodec.h"

#include <string>
#include <utility>
#include <vector>

namespace kotest {

class FakeImageCodecForCache : public ko::IImageCodec {
public:
    static std::string magicOf(ImageType type) {
        for (const auto& [t, magic] : magics())
            if (t == type) return magic;
        return {};
    }
    // `size` bytes of an image of the type (the magic, then filler).
    static std::string makeImage(ImageType type, std::size_t size, char filler = 'p') {
        std::string bytes = magicOf(type);
        bytes.resize(std::max(size, bytes.size()), filler);
        return bytes;
    }

    ImageType getImageType(const std::string& bytes) const override {
        if (bytes.size() < 12) return kUnknown;
        for (const auto& [type, magic] : magics())
            if (bytes.compare(0, magic.size(), magic) == 0) return type;
        return kUnknown;
    }
    std::optional<PixelSize> pixelSize(const std::string& bytes) const override {
        if (getImageType(bytes) == kUnknown) return std::nullopt;
        return PixelSize{100, 100};
    }
    std::optional<std::string> pngData(const std::string& bytes) const override {
        const ImageType type = getImageType(bytes);
        if (type == kUnknown) return std::nullopt;
        return magicOf(kPNG) + bytes.substr(magicOf(type).size());
    }
    std::optional<std::string> jpegData(const std::string& bytes, PixelSize size) const override {
        if (getImageType(bytes) == kUnknown || size.width <= 0 || size.height <= 0) return std::nullopt;
        return makeImage(kJPEG, static_cast<std::size_t>(size.width) * size.height);
    }

private:
    static const std::vector<std::pair<ImageType, std::string>>& magics() {
        static const std::vector<std::pair<ImageType, std::string>> table = {
            {kPNG, std::string("\x89PNG\r\n\x1a\n", 8)},
            {kJPEG, std::string("\xff\xd8\xff", 3)},
            {kTIFF, std::string("II*\0", 4)},
            {kGIF, "GIF89a"},
            {kBMP, "BM"},
        };
        return table;
    }
};

}  // namespace kotest
