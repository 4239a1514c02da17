// The IMV1 frame codec: header byte order, the data send pipeline (zlib above
// 1,024 bytes, then AES-ECB with zero fill) and the receive checks.
//
// The server relies on the exact flag words and lengths written here, so the
// send side follows them to the bit. The receive side checks every announced
// length against the buffers before touching payload bytes: a frame with a
// wrong tag, a stage other than data, lengths over the limits or lengths that
// do not agree is dropped alone, 40 + nDestDataLen bytes. Only a frame whose
// nDestDataLen is over the limit is left to the caller to close the link: it
// would have to be buffered whole to be skipped.
//
// The working buffers are allocated once; instead of zeroing them whole before
// every frame (a megabyte per received packet) only the bytes a step leaves
// unwritten but hands on are zeroed, which gives the same output.
#include "wire/IMV1Frame.h"

#include "LogId.h"
#include "util/KoCoreLog.h"
#include "wire/IMV1FrameCutter.h"

#include <zlib.h>

#include <cstring>

namespace kocore {
namespace {

uint64_t roundUp16(uint64_t n) {
    return (n + 15) / 16 * 16;
}

constexpr uint32_t kTypeMask = ~0x3Fu;  // ctFlag without its stage and flag bits
constexpr uint32_t kPublicAccountLoginResponseFlags = IMV1Header::kTypePublicAccountLoginResponse << 6;
constexpr uint32_t kPublicAccountDataFlags = IMV1Header::kTypePublicAccountData << 6;

}  // namespace

IMV1Header IMV1Header::read(const void* bytes) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    IMV1Header h;
    h.nVer = loadWord(p + kVersionAt);
    h.nTag = loadWord(p + kTagAt);
    h.ctFlag = loadWord(p + kFlagsAt);
    h.nSrcDataLen = loadWord(p + kSrcDataLenAt);
    h.nZipDataLen = loadWord(p + kZipDataLenAt);
    h.nDestDataLen = loadWord(p + kDestDataLenAt);
    h.nDestType = loadWord(p + kDestTypeAt);
    h.nIsPb = loadWord(p + kIsPbAt);
    h.nLogIdHigh = loadWord(p + kLogIdHighAt);
    h.nLogIdLow = loadWord(p + kLogIdLowAt);
    return h;
}

void IMV1Header::write(void* bytes) const {
    auto* p = static_cast<uint8_t*>(bytes);
    storeWord(p + kVersionAt, nVer);
    storeWord(p + kTagAt, nTag);
    storeWord(p + kFlagsAt, ctFlag);
    storeWord(p + kSrcDataLenAt, nSrcDataLen);
    storeWord(p + kZipDataLenAt, nZipDataLen);
    storeWord(p + kDestDataLenAt, nDestDataLen);
    storeWord(p + kDestTypeAt, nDestType);
    storeWord(p + kIsPbAt, nIsPb);
    storeWord(p + kLogIdHighAt, nLogIdHigh);
    storeWord(p + kLogIdLowAt, nLogIdLow);
}

FrameBytes FrameBytes::make(const IMV1Header& header, std::span<const uint8_t> payload) {
    FrameBytes frame;
    frame.size = IMV1Header::kSize + payload.size();
    frame.data = std::make_unique<char[]>(frame.size);
    header.write(frame.data.get());
    if (!payload.empty()) std::memcpy(frame.data.get() + IMV1Header::kSize, payload.data(), payload.size());
    return frame;
}

IMV1Frame::IMV1Frame()
    : m_sendZip(kSendBufferSize),
      m_sendCrypt(kSendBufferSize),
      m_recvZip(kRecvBufferSize),
      m_recvCrypt(kRecvBufferSize) {}

IMV1Frame::~IMV1Frame() = default;

int IMV1Frame::encodeData(std::span<const uint8_t> packet, const DataOptions& options, IFrameCipher& cipher,
                          FrameBytes* frame) {
    *frame = FrameBytes{};
    if (packet.size() > UINT32_MAX) return kTooLong;
    const auto length = static_cast<uint32_t>(packet.size());
    const bool compress = packet.size() > kCompressThreshold;

    IMV1Header header;
    header.ctFlag = (options.messageType << 6) + 15 + (compress ? IMV1Header::kFlagCompressed : 0u);
    header.setLengths(length);
    if (options.logId != 0) header.setLogId(options.logId);
    PrintLogD("logid -> %s", logid::to_string(options.logId).c_str());

    int keyType = IMRSA::kSessionKey;
    if (options.destination == MDT_PUBLIC_ACCOUNT) {
        header.ctFlag = (header.ctFlag & 0xFFu) | 0x4C0u;
        keyType = IMRSA::kPublicAccountServerKey;
    } else if (options.destination == MDT_IM_SERVER_SUB2) {
        header.nDestType = 2;
    }
    if (options.isPb) header.nIsPb = 1;

    std::span<const uint8_t> input = packet;
    if (compress) {
        uLongf zipLength = static_cast<uLongf>(m_sendZip.size());
        const int rc =
            ::compress(m_sendZip.data(), &zipLength, packet.data(), static_cast<uLong>(packet.size()));
        if (rc != Z_OK || zipLength > kMaxZipDataLen) {
            PrintLogE("\nlogid=%llu, send data: data too long, srclen: %d, nZipDataLen: %d",
                      static_cast<unsigned long long>(options.logId), static_cast<int>(length),
                      rc == Z_OK ? static_cast<int>(zipLength) : -1);
            return kTooLong;
        }
        header.nZipDataLen = static_cast<uint32_t>(zipLength);
        input = std::span<const uint8_t>(m_sendZip.data(), zipLength);
    }

    std::size_t cryptLength = 0;
    if (cipher.encrypt(keyType, input, m_sendCrypt.span(), &cryptLength) != 0) {
        PrintLogE("\nlogid=%llu, send data: encryption failed, len: %d",
                  static_cast<unsigned long long>(options.logId), static_cast<int>(input.size()));
        return kCipherFailed;
    }
    header.nDestDataLen = static_cast<uint32_t>(cryptLength);
    *frame = FrameBytes::make(header, std::span<const uint8_t>(m_sendCrypt.data(), cryptLength));
    return kEncoded;
}

IMV1Frame::Decoded IMV1Frame::decodeData(std::span<const uint8_t> frame, IFrameCipher& cipher) {
    Decoded out;
    if (frame.size() < IMV1Header::kSize) return out;
    const IMV1Header h = IMV1Header::read(frame.data());
    out.logId = h.logId();
    const auto logId = static_cast<unsigned long long>(out.logId);
    if (!h.isSound() || h.conFlag() != IMV1Header::kStageData || frame.size() < h.frameSize()) {
        PrintLogW(
            "\ndiscard one packet, logid=%llu, nTag=%d, ctFlag.nConFlag=%d, nDestDataLen=%d, nSrcDataLen=%d",
            logId, static_cast<int>(h.nTag), static_cast<int>(h.conFlag()), static_cast<int>(h.nDestDataLen),
            static_cast<int>(h.nSrcDataLen));
        return out;
    }
    if ((h.ctFlag & kTypeMask) == kPublicAccountLoginResponseFlags) {
        PrintLogI("\ngot public account login response!");
        out.kind = Decoded::kPublicAccountLoginResponse;
        return out;
    }

    std::span<const uint8_t> data = frame.subspan(IMV1Header::kSize, h.nDestDataLen);
    if (h.isEncrypted()) {
        const int keyType = (h.ctFlag & kTypeMask) == kPublicAccountDataFlags ? IMRSA::kPublicAccountServerKey
                                                                              : IMRSA::kSessionKey;
        // Decryption leaves a trailing partial block unwritten: hand on zeros there.
        const std::size_t whole = h.nDestDataLen & ~std::size_t{15};
        std::memset(m_recvCrypt.data() + whole, 0, h.nDestDataLen - whole);
        std::size_t d = 0;
        const int rc =
            cipher.decrypt(keyType, data, std::span<uint8_t>(m_recvCrypt.data(), h.nDestDataLen), &d);
        std::size_t length = d;
        if (rc == 0 && d == roundUp16(h.nZipDataLen)) length = h.nZipDataLen;
        if (rc != 0 || length != h.nZipDataLen) {
            PrintLogW("\nlogid=%llu, discard one packet, check fail after decrypt", logId);
            return out;
        }
        data = std::span<const uint8_t>(m_recvCrypt.data(), length);
    } else if (h.nDestDataLen != h.nZipDataLen) {
        PrintLogW("\nlogid=%llu, discard one packet, check fail after decrypt", logId);
        return out;
    }

    if (h.isCompressed()) {
        uLongf length = h.nSrcDataLen;
        const int rc = ::uncompress(m_recvZip.data(), &length, data.data(), static_cast<uLong>(data.size()));
        data = std::span<const uint8_t>(m_recvZip.data(), rc == Z_OK ? length : 0);
        if (rc != Z_OK) {
            PrintLogW("\nlogid=%llu, discard one packet, check fail after uncompress", logId);
            return out;
        }
    }
    if (data.size() != h.nSrcDataLen) {
        PrintLogW("\nlogid=%llu, discard one packet, check fail after uncompress", logId);
        return out;
    }

    PrintLogD("\nlogid <- %s", logid::to_string(out.logId).c_str());
    out.kind = h.isHeartbeat() ? Decoded::kEcho : Decoded::kData;
    out.data = data;
    out.isPb = h.nIsPb == 1;
    return out;
}

bool IMV1Frame::readFrames(IMV1FrameCutter& cutter, IFrameCipher& cipher, IMV1FrameSink& sink) {
    for (;;) {
        IMV1Header header;
        const IMV1FrameCutter::Cut cut = cutter.peek(&header);
        if (cut == IMV1FrameCutter::kNeedMore) return true;
        if (cut == IMV1FrameCutter::kBadHeader) {
            PrintLogE(
                "\nframe too long to skip, nTag=0x%08x, nDestDataLen=%u, nSrcDataLen=%u: closing the link",
                header.nTag, header.nDestDataLen, header.nSrcDataLen);
            return false;
        }
        const std::span<const uint8_t> frame = cutter.front();
        const Decoded decoded = decodeData(frame, cipher);
        bool goOn = true;
        switch (decoded.kind) {
            case Decoded::kData:
                goOn = sink.onFrameData(decoded.data, decoded.isPb, decoded.logId);
                break;
            case Decoded::kEcho:
                goOn = sink.onKeepAliveEcho(decoded.logId);
                break;
            case Decoded::kPublicAccountLoginResponse:
                goOn = sink.onPublicAccountLoginResponse(frame, decoded.logId);
                break;
            case Decoded::kDiscarded:
                break;
        }
        cutter.popFront();
        if (!goOn) return true;
    }
}

}  // namespace kocore
