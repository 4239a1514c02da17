// IMV1Frame: the frame every byte of the IM link travels in. A 40-byte header
// of ten little-endian 32-bit words, then the payload; data payloads are
// compressed with zlib above 1,024 bytes and encrypted with AES-ECB.
//
//   offset  0 nVer          4 nTag "IMV1"     8 ctFlag
//          12 nSrcDataLen  16 nZipDataLen    20 nDestDataLen (bytes on the wire)
//          24 nDestType    28 nIsPb          32 nLogIdHigh   36 nLogIdLow
//
//   ctFlag: bits 0-2 stage (0 S1, 1 S2, 2 S3, 3 S4, 5 heartbeat, 7 data),
//           bit 3 AES, bit 4 zlib, bit 5 heartbeat, bits 6-31 message type.
//
// Thread affinity: the header and frame records are plain data; an IMV1Frame
// codec is used by one thread at a time (one send and one read may run at once,
// as they share no buffer).
#pragma once

#include "KoCoreTypes.h"
#include "wire/IFrameCipher.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kocore {

class IMV1FrameCutter;

// The frame header as plain values; read and written little-endian whatever
// the host's byte order.
struct IMV1Header {
    static constexpr std::size_t kSize = 40;
    // Byte offsets of the ten words (the table above); every reader and
    // writer of a raw header, the test server's included, uses these.
    static constexpr std::size_t kVersionAt = 0;
    static constexpr std::size_t kTagAt = 4;
    static constexpr std::size_t kFlagsAt = 8;
    static constexpr std::size_t kSrcDataLenAt = 12;
    static constexpr std::size_t kZipDataLenAt = 16;
    static constexpr std::size_t kDestDataLenAt = 20;
    static constexpr std::size_t kDestTypeAt = 24;
    static constexpr std::size_t kIsPbAt = 28;
    static constexpr std::size_t kLogIdHighAt = 32;
    static constexpr std::size_t kLogIdLowAt = 36;
    static_assert(kLogIdLowAt + 4 == kSize);
    static constexpr uint32_t kTag = 0x494D5631;  // "1VMI" on the wire
    static constexpr uint32_t kVersion = 0x00010000;
    static constexpr uint32_t kFastLoginHeartbeatVersion = 0x00020000;

    // Stages (ctFlag bits 0-2).
    static constexpr uint32_t kStageS1 = 0, kStageS2 = 1, kStageS3 = 2, kStageS4 = 3;
    static constexpr uint32_t kStageHeartbeat = 5, kStageData = 7;
    // Flag bits.
    static constexpr uint32_t kFlagEncrypted = 0x08, kFlagCompressed = 0x10, kFlagHeartbeat = 0x20;
    // Message types (ctFlag >> 6).
    static constexpr uint32_t kTypeData = 0, kTypePublicAccountLogin = 17,
                              kTypePublicAccountLoginResponse = 18, kTypePublicAccountData = 19,
                              kTypePreLoginRequest = 20, kTypePreLoginAnswer = 21;

    // What a receiver accepts. A frame over either limit is skipped whole,
    // except that an nDestDataLen over its limit closes the link: the reader
    // would have to buffer that much before it could skip it.
    static constexpr uint32_t kMaxDestDataLen = 0x105FFF;   // 1,073,151
    static constexpr uint32_t kSrcDataLenLimit = 0x106000;  // nSrcDataLen must stay below

    uint32_t nVer = kVersion;
    uint32_t nTag = kTag;
    uint32_t ctFlag = 0;
    uint32_t nSrcDataLen = 0;
    uint32_t nZipDataLen = 0;
    uint32_t nDestDataLen = 0;
    uint32_t nDestType = 0;
    uint32_t nIsPb = 0;
    uint32_t nLogIdHigh = 0;
    uint32_t nLogIdLow = 0;

    // A little-endian 32-bit word at `p` (header and handshake payloads).
    static uint32_t loadWord(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    static void storeWord(uint8_t* p, uint32_t value) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // Reads kSize bytes at `bytes`.
    static IMV1Header read(const void* bytes);
    // Writes kSize bytes to `bytes`.
    void write(void* bytes) const;

    uint32_t conFlag() const { return ctFlag & 7u; }
    uint32_t messageType() const { return ctFlag >> 6; }
    bool isEncrypted() const { return (ctFlag & kFlagEncrypted) != 0; }
    bool isCompressed() const { return (ctFlag & kFlagCompressed) != 0; }
    bool isHeartbeat() const { return (ctFlag & kFlagHeartbeat) != 0; }
    long long logId() const {
        return static_cast<long long>((static_cast<uint64_t>(nLogIdHigh) << 32) | nLogIdLow);
    }
    void setLogId(long long id) {
        nLogIdHigh = static_cast<uint32_t>(static_cast<uint64_t>(id) >> 32);
        nLogIdLow = static_cast<uint32_t>(static_cast<uint64_t>(id));
    }
    // 40 + nDestDataLen, in 64 bits so it cannot wrap.
    uint64_t frameSize() const { return kSize + static_cast<uint64_t>(nDestDataLen); }
    // The frame's length is within what a receiver buffers to skip or open it.
    bool isBounded() const { return nDestDataLen <= kMaxDestDataLen; }
    // The tag is right and both lengths are within what a receiver accepts.
    bool isSound() const {
        return nTag == kTag && nDestDataLen <= kMaxDestDataLen && nSrcDataLen < kSrcDataLenLimit;
    }
    // All three lengths set to n (handshake and heartbeat frames).
    void setLengths(uint32_t n) { nSrcDataLen = nZipDataLen = nDestDataLen = n; }
};

// One whole frame on the heap, in the form the connection racer adopts.
struct FrameBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;

    bool empty() const { return !data; }
    std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(data.get()), size}; }
    // A frame of the header and `payload`; nDestDataLen is not changed.
    static FrameBytes make(const IMV1Header& header, std::span<const uint8_t> payload);
};

// Where the reader delivers what it found in the received bytes. Each call may
// return false to stop the reader after it (the link went away meanwhile).
class IMV1FrameSink {
public:
    virtual ~IMV1FrameSink() = default;
    // One data frame's packet; `data` lies in the codec's buffers and is valid
    // only during the call.
    virtual bool onFrameData(std::span<const uint8_t> data, bool isPb, long long logId) = 0;
    // A frame with the heartbeat bit: the server's echo.
    virtual bool onKeepAliveEcho(long long logId) = 0;
    // A public-account login response (type 18): the whole frame, header included.
    virtual bool onPublicAccountLoginResponse(std::span<const uint8_t> frame, long long logId) = 0;
};

// The frame codec of one link: owns the four working buffers and turns packets
// into data frames and data frames back into packets. Lives on one thread at a
// time: the link serialises senders under its state lock and reads on its I/O
// thread, and the send and receive halves share no buffer, so one send and one
// read may run at once.
class IMV1Frame {
public:
    static constexpr std::size_t kCompressThreshold = 1024;   // longer payloads are compressed
    static constexpr std::size_t kMaxZipDataLen = 0x10000;    // longer compressed results are dropped
    static constexpr std::size_t kSendBufferSize = 0x20000;   // 131,072
    static constexpr std::size_t kRecvBufferSize = 0x106000;  // 1,073,152

    // Results of encodeData.
    enum EncodeResult : int { kEncoded = 0, kTooLong = -1, kCipherFailed = -2 };

    // What a data frame is sent with (the arguments of writeCompressionData).
    struct DataOptions {
        uint32_t messageType = kDataMessageType;
        _MessageDestinationType destination = MDT_IM_SERVER;
        bool isPb = false;
        long long logId = 0;
        static constexpr uint32_t kDataMessageType = 0;
    };

    // What decodeData made of one frame.
    struct Decoded {
        enum Kind { kData, kEcho, kPublicAccountLoginResponse, kDiscarded } kind = kDiscarded;
        std::span<const uint8_t> data;  // kData and kEcho: the packet, in the codec's buffers
        bool isPb = false;
        long long logId = 0;
    };

    IMV1Frame();
    ~IMV1Frame();
    IMV1Frame(const IMV1Frame&) = delete;
    IMV1Frame& operator=(const IMV1Frame&) = delete;

    // Builds one data frame (stage 7, AES, zlib above 1,024 bytes). Destination
    // 1 gets type 19 flags and key type 1, destination 3 nDestType 2. kTooLong
    // when the compressed payload passes 65,536 bytes or does not compress,
    // kCipherFailed when the cipher refuses; *frame is left empty then.
    int encodeData(std::span<const uint8_t> packet, const DataOptions& options, IFrameCipher& cipher,
                   FrameBytes* frame);

    // Opens one whole frame (header included): checks the tag, the stage and
    // the lengths, decrypts, decompresses and checks the lengths again. A frame
    // that fails a check is kDiscarded, logged, and costs only itself.
    Decoded decodeData(std::span<const uint8_t> frame, IFrameCipher& cipher);

    // Runs decodeData over every whole frame at the front of `cutter`, hands
    // the results to `sink` and removes each frame, discarded ones included.
    // Returns false only when a header announces an nDestDataLen over
    // kMaxDestDataLen (the frame cannot be buffered to be skipped): the link
    // must close.
    bool readFrames(IMV1FrameCutter& cutter, IFrameCipher& cipher, IMV1FrameSink& sink);

private:
    // A working buffer allocated once and left unwritten until a frame uses
    // it: nothing is read from it that the same call did not write first, so
    // a fresh codec costs no page until its first frame of that size.
    class Scratch {
    public:
        explicit Scratch(std::size_t size)
            : m_bytes(std::make_unique_for_overwrite<uint8_t[]>(size)), m_size(size) {}
        uint8_t* data() { return m_bytes.get(); }
        std::size_t size() const { return m_size; }
        std::span<uint8_t> span() { return {m_bytes.get(), m_size}; }

    private:
        std::unique_ptr<uint8_t[]> m_bytes;
        std::size_t m_size;
    };

    Scratch m_sendZip;
    Scratch m_sendCrypt;
    Scratch m_recvZip;
    Scratch m_recvCrypt;
};

}  // namespace kocore
