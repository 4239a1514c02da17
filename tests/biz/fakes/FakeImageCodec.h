// An image codec over a made-up image format, so image code is tested without
// a toolkit. An "image" is text starting with a header line "FAKEIMG <width>x<height>"
// (the rest is ignored): fakeImage(200, 100) makes one. Its type is kPNG;
// anything else is no image (kUnknown, no size, no output). pngData answers
// the bytes themselves; jpegData answers "FAKEJPEG <width>x<height>" of the
// size asked for, which jpegSize() reads back.
#pragma once

#include "Biz/interfaces/IImageCodec.h"

#include <cstdio>
#include <optional>
#include <string>

namespace kotest {

inline std::string fakeImage(int width, int height, const std::string& body = {}) {
    return "FAKEIMG " + std::to_string(width) + "x" + std::to_string(height) + "\n" + body;
}

// The size written into a fake JPEG; none for anything else.
inline std::optional<ko::IImageCodec::PixelSize> jpegSize(const std::string& jpeg) {
    ko::IImageCodec::PixelSize size;
    if (std::sscanf(jpeg.c_str(), "FAKEJPEG %dx%d", &size.width, &size.height) != 2) return std::nullopt;
    return size;
}

class FakeImageCodec : public ko::IImageCodec {
public:
    ImageType getImageType(const std::string& bytes) const override {
        return pixelSize(bytes) ? kPNG : kUnknown;
    }
    std::optional<PixelSize> pixelSize(const std::string& bytes) const override {
        PixelSize size;
        if (bytes.compare(0, 8, "FAKEIMG ") != 0 ||
            std::sscanf(bytes.c_str() + 8, "%dx%d", &size.width, &size.height) != 2)
            return std::nullopt;
        return size;
    }
    std::optional<std::string> pngData(const std::string& bytes) const override {
        if (!pixelSize(bytes)) return std::nullopt;
        return bytes;
    }
    std::optional<std::string> jpegData(const std::string& bytes, PixelSize size) const override {
        if (!pixelSize(bytes) || size.width <= 0 || size.height <= 0) return std::nullopt;
        return "FAKEJPEG " + std::to_string(size.width) + "x" + std::to_string(size.height);
    }
};

}  // namespace kotest
