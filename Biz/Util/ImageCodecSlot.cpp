// The process-wide slots of the image codec, the image compressor and the
// signed-in user's head-picture store.
#include "Biz/interfaces/IImageCodec.h"
#include "Biz/interfaces/IKoBMImageManager.h"

#include <mutex>

namespace ko {

namespace {

struct ImageCodecSlots {
    std::mutex lock;
    std::shared_ptr<IImageCodec> codec;
    std::shared_ptr<IImageCompressor> compressor;
    std::shared_ptr<IKoBMImageManager> headPictureStore;
};

ImageCodecSlots& imageCodecSlots() {
    static ImageCodecSlots slots;
    return slots;
}

template <class T>
std::shared_ptr<T> imageCodecSlotValue(std::shared_ptr<T> ImageCodecSlots::*slot) {
    auto& slots = imageCodecSlots();
    std::lock_guard guard(slots.lock);
    return slots.*slot;
}

template <class T>
void setImageCodecSlotValue(std::shared_ptr<T> ImageCodecSlots::*slot, std::shared_ptr<T> value) {
    auto& slots = imageCodecSlots();
    std::lock_guard guard(slots.lock);
    slots.*slot = std::move(value);
}

}  // namespace

std::shared_ptr<IImageCodec> imageCodec() {
    return imageCodecSlotValue(&ImageCodecSlots::codec);
}

void setImageCodec(std::shared_ptr<IImageCodec> codec) {
    setImageCodecSlotValue(&ImageCodecSlots::codec, std::move(codec));
}

std::shared_ptr<IImageCompressor> imageCompressor() {
    return imageCodecSlotValue(&ImageCodecSlots::compressor);
}

void setImageCompressor(std::shared_ptr<IImageCompressor> compressor) {
    setImageCodecSlotValue(&ImageCodecSlots::compressor, std::move(compressor));
}

std::shared_ptr<IKoBMImageManager> headPictureStore() {
    return imageCodecSlotValue(&ImageCodecSlots::headPictureStore);
}

void setHeadPictureStore(std::shared_ptr<IKoBMImageManager> store) {
    setImageCodecSlotValue(&ImageCodecSlots::headPictureStore, std::move(store));
}

}  // namespace ko
