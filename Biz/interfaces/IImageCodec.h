// ko::IImageCodec and ko::IImageCompressor: what the file and image-cache
// helpers need of the images subsystem. The codec decodes image data, tells
// its type from its first bytes and re-encodes it (PNG, or a JPEG drawn into a
// given pixel size); the compressor shrinks an image towards a byte size.
// The application installs the toolkit's implementations at launch; tests
// install fakes. The business layer never sees a toolkit image type.
//
// Thread affinity: implementations answer from any thread; the compressor may
// call its completion on the calling thread or on a background thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class IImageCodec {
public:
    // Image types by their first 12 bytes; kUnknown also for fewer than 12.
    enum ImageType : int {
        kUnknown = 1,
        kBMP = 2,
        kGIF = 3,
        kJPEG = 4,
        kPSD = 5,
        kIFF = 6,
        kWebP = 7,
        kICO = 8,
        kTIFF = 9,
        kPNG = 10,
        kJPEG2000 = 11,
    };

    struct PixelSize {
        int width = 0;
        int height = 0;
    };

    virtual ~IImageCodec() = default;

    // The type of the image held by `bytes` (raw bytes).
    virtual ImageType getImageType(const std::string& bytes) const = 0;
    // The pixel size of the decoded image; none when `bytes` is no image.
    virtual std::optional<PixelSize> pixelSize(const std::string& bytes) const = 0;
    // The image decoded and encoded as PNG without properties; none when
    // `bytes` is no image.
    virtual std::optional<std::string> pngData(const std::string& bytes) const = 0;
    // The image drawn into `size` pixels and encoded as JPEG with default
    // properties; none when `bytes` is no image or the size is empty.
    virtual std::optional<std::string> jpegData(const std::string& bytes, PixelSize size) const = 0;
};

class IImageCompressor {
public:
    using Finish = std::function<void(std::string data)>;

    virtual ~IImageCompressor() = default;

    // Shrinks the image towards `calibratSize` bytes and calls `finish` once
    // with the result: at once on the calling thread when no compression is
    // needed, else later on a background thread. No finish: nothing happens.
    virtual void lubanImageCompressWithImageData(const std::string& data, double calibratSize,
                                                 Finish finish) = 0;
};

// The process's codec and compressor; null until the application (or a test)
// installs them. Installing null removes them.
std::shared_ptr<IImageCodec> imageCodec();
void setImageCodec(std::shared_ptr<IImageCodec> codec);
std::shared_ptr<IImageCompressor> imageCompressor();
void setImageCompressor(std::shared_ptr<IImageCompressor> compressor);

}  // namespace ko
