// The process-wide slots of the image codec and the image compressor.
#include "Biz/interfaces/IImageCodec.h"

#include <mutex>

namespace ko {

namespace {

struct ImageCodecSlots {
    std::mutex lock;
    std::shared_ptr<IImageCodec> codec;
    std::shared_ptr<IImageCompressor> compressor;
};

ImageCodecSlots& imageCodecSlots() {
    static ImageCodecSlots slots;
    return slots;
}

}  // namespace

std::shared_ptr<IImageCodec> imageCodec() {
    auto& slots = imageCodecSlots();
    std::lock_guard guard(slots.lock);
    return slots.codec;
}

void setImageCodec(std::shared_ptr<IImageCodec> codec) {
    auto& slots = imageCodecSlots();
    std::lock_guard guard(slots.lock);
    slots.codec = std::move(codec);
}

std::shared_ptr<IImageCompressor> imageCompressor() {
    auto& slots = imageCodecSlots();
    std::lock_guard guard(slots.lock);
    return slots.compressor;
}

void setImageCompressor(std::shared_ptr<IImageCompressor> compressor) {
    auto& slots = imageCodecSlots();
    std::lock_guard guard(slots.lock);
    slots.compressor = std::move(compressor);
}

}  // namespace ko
