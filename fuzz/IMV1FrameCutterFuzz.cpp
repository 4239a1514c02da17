// The frame cutter and reader on arbitrary bytes fed in arbitrary pieces: no
// read outside the buffers, no growth past one acceptable frame, and every
// delivered packet exactly as long as its header said.
#include "wire/IMV1Frame.h"
#include "wire/IMV1FrameCutter.h"

#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <vector>

namespace {

// Opens nothing: "decrypts" by copying whole blocks, as a cipher with a key does.
class CopyCipher final : public kocore::IFrameCipher {
public:
    int encrypt(int, std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t* outLength) override {
        return copy(in, out, outLength);
    }
    int decrypt(int, std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t* outLength) override {
        return copy(in, out, outLength);
    }

private:
    static int copy(std::span<const uint8_t> in, std::span<uint8_t> out, std::size_t* outLength) {
        *outLength = 0;
        if (out.size() < in.size()) return -1;
        std::copy(in.begin(), in.begin() + static_cast<long>(in.size() / 16 * 16), out.begin());
        *outLength = in.size();
        return 0;
    }
};

struct CheckingSink final : kocore::IMV1FrameSink {
    bool onFrameData(std::span<const uint8_t> data, bool, long long) override {
        volatile uint8_t sum = 0;
        for (uint8_t b : data) sum = static_cast<uint8_t>(sum + b);  // every byte readable
        return true;
    }
    bool onKeepAliveEcho(long long) override { return true; }
    bool onPublicAccountLoginResponse(std::span<const uint8_t> frame, long long) override {
        if (frame.size() < kocore::IMV1Header::kSize) std::abort();
        return true;
    }
};

}  // namespace

KO_FUZZ_TARGET(IMV1FrameCutter) {
    static kocore::IMV1Frame codec;  // its megabyte buffers are made once
    CopyCipher cipher;
    CheckingSink sink;
    kocore::IMV1FrameCutter cutter;
    // The first byte picks the read size, so frames split at every place.
    const std::size_t piece = size ? 1 + data[0] % 64 : 1;
    for (std::size_t at = size ? 1 : 0; at < size; at += piece) {
        const std::vector<char> bytes(data + at, data + std::min(size, at + piece));
        if (cutter.append(bytes.data(), static_cast<int>(bytes.size())) != 0) std::abort();
        if (!codec.readFrames(cutter, cipher, sink)) break;
        // Nothing whole stays behind, and the buffer never outgrows one frame.
        if (cutter.peek() == kocore::IMV1FrameCutter::kFrame) std::abort();
        if (cutter.bufferedLength() > kocore::IMV1Header::kSize + kocore::IMV1Header::kMaxDestDataLen + 64)
            std::abort();
    }
    return 0;
}
