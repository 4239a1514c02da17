// The IMV1 frame: the flag words and lengths the server relies on, the
// receive checks, and the cutting of frames out of the byte stream. Frames
// are opened by the loopback server's cipher, so both ends are checked
// against each other; one case runs the client's IMRSA after a real handshake.
#include "wire/IMV1Frame.h"

#include "RsaHandshakeServer.h"
#include "ServerFrameCipher.h"
#include "core/CoreLogCapture.h"
#include "wire/IMV1FrameCutter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using kocore::FrameBytes;
using kocore::IMV1Frame;
using kocore::IMV1FrameCutter;
using kocore::IMV1Header;
using Bytes = std::vector<uint8_t>;

Bytes seededBytes(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

Bytes textBytes(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>('a' + i % 26);
    return out;
}

ko::imserver::ServerFrameCipher keyedCipher() {
    ko::imserver::ServerFrameCipher cipher;
    cipher.sessionKey = seededBytes(16, 1);
    cipher.publicAccountKey = seededBytes(16, 2);
    return cipher;
}

std::string asString(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What a reader delivered, in order.
struct RecordingSink : kocore::IMV1FrameSink {
    std::vector<std::string> data;
    std::vector<long long> echoes;
    std::vector<long long> publicAccountResponses;
    std::vector<bool> isPb;
    bool onFrameData(std::span<const uint8_t> bytes, bool pb, long long) override {
        data.push_back(asString(bytes));
        isPb.push_back(pb);
        return true;
    }
    bool onKeepAliveEcho(long long logId) override {
        echoes.push_back(logId);
        return true;
    }
    bool onPublicAccountLoginResponse(std::span<const uint8_t>, long long logId) override {
        publicAccountResponses.push_back(logId);
        return true;
    }
};

std::string encode(IMV1Frame& codec, kocore::IFrameCipher& cipher, const Bytes& packet,
                   IMV1Frame::DataOptions options = {}) {
    FrameBytes frame;
    EXPECT_EQ(codec.encodeData(packet, options, cipher, &frame), IMV1Frame::kEncoded);
    return asString(frame.bytes());
}

// A frame built by hand, without encryption or compression.
std::string rawFrame(uint32_t ctFlag, const std::string& payload, int zipLength = -1) {
    IMV1Header h;
    h.ctFlag = ctFlag;
    h.setLengths(static_cast<uint32_t>(payload.size()));
    if (zipLength >= 0) h.nSrcDataLen = h.nZipDataLen = static_cast<uint32_t>(zipLength);
    std::string out(IMV1Header::kSize, '\0');
    h.write(out.data());
    return out + payload;
}

TEST(IMV1FrameTest, HeaderIsLittleEndianWithTheTagAsIMV1) {
    IMV1Header h;
    h.ctFlag = 0x4DF;
    h.nSrcDataLen = 0x01020304;
    h.setLogId(0x1122334455667788LL);
    uint8_t bytes[40];
    h.write(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes) + 4, 4), "1VMI");
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[2], 0x01);  // nVer 0x00010000
    EXPECT_EQ(bytes[8], 0xDF);
    EXPECT_EQ(bytes[9], 0x04);
    EXPECT_EQ(bytes[12], 0x04);
    EXPECT_EQ(bytes[32], 0x44);  // high word first, each little-endian
    EXPECT_EQ(bytes[36], 0x88);
    const IMV1Header back = IMV1Header::read(bytes);
    EXPECT_EQ(back.ctFlag, 0x4DFu);
    EXPECT_EQ(back.logId(), 0x1122334455667788LL);
}

// The zlib output size of a packet of n random bytes.
uLongf compressedSize(const Bytes& packet) {
    Bytes out(IMV1Frame::kSendBufferSize);
    uLongf length = out.size();
    EXPECT_EQ(compress(out.data(), &length, packet.data(), packet.size()), Z_OK);
    return length;
}

// Random packets whose compressed size is exactly `target` bytes.
Bytes packetCompressingTo(uLongf target) {
    // Incompressible data grows by a few bytes of block framing: start there.
    const std::size_t guess = 2 * target - compressedSize(seededBytes(target, 11));
    for (std::size_t n = guess - 12; n < guess + 12; ++n) {
        Bytes packet = seededBytes(n, 11);
        if (compressedSize(packet) == target) return packet;
    }
    ADD_FAILURE() << "no random packet compresses to " << target;
    return {};
}

TEST(IMV1FrameTest, SendSideFlagsAndLengthsAsTheServerReadsThem) {
    struct Case {
        const char* name;
        Bytes packet;
        int result;
        uint32_t ctFlag;
        uint64_t frameSize;  // 0: not checked
    };
    const Case cases[] = {
        {"empty", {}, IMV1Frame::kEncoded, 0x0F, 40},
        {"17 bytes", textBytes(17), IMV1Frame::kEncoded, 0x0F, 72},
        {"1,024 bytes plain", textBytes(1024), IMV1Frame::kEncoded, 0x0F, 40 + 1024},
        {"1,025 bytes compressed", textBytes(1025), IMV1Frame::kEncoded, 0x1F, 0},
        {"compresses to 65,536", packetCompressingTo(65536), IMV1Frame::kEncoded, 0x1F, 40 + 65536},
        {"compresses to 65,537", packetCompressingTo(65537), IMV1Frame::kTooLong, 0, 0},
    };
    IMV1Frame codec;
    auto cipher = keyedCipher();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBytes frame;
        ASSERT_EQ(codec.encodeData(c.packet, {}, cipher, &frame), c.result);
        if (c.result != IMV1Frame::kEncoded) {
            EXPECT_TRUE(frame.empty());
            continue;
        }
        const IMV1Header h = IMV1Header::read(frame.data.get());
        EXPECT_EQ(h.ctFlag, c.ctFlag);
        EXPECT_EQ(h.nVer, IMV1Header::kVersion);
        EXPECT_EQ(h.nSrcDataLen, c.packet.size());
        if (c.ctFlag == 0x0F) {
            EXPECT_EQ(h.nZipDataLen, c.packet.size());
        }
        EXPECT_EQ(h.nDestDataLen, (h.nZipDataLen + 15) / 16 * 16);
        EXPECT_EQ(frame.size, 40 + h.nDestDataLen);
        if (c.frameSize) {
            EXPECT_EQ(frame.size, c.frameSize);
        }
        const auto decoded = codec.decodeData(frame.bytes(), cipher);
        ASSERT_EQ(decoded.kind, IMV1Frame::Decoded::kData);
        EXPECT_EQ(asString(decoded.data), asString(c.packet));
    }
}

TEST(IMV1FrameTest, DestinationProtocolBufferFlagAndLogIdWords) {
    IMV1Frame codec;
    auto cipher = keyedCipher();
    IMV1Frame::DataOptions options;
    options.destination = kocore::MDT_PUBLIC_ACCOUNT;
    std::string frame = encode(codec, cipher, textBytes(2000), options);
    EXPECT_EQ(IMV1Header::read(frame.data()).ctFlag, 0x4DFu);
    frame = encode(codec, cipher, textBytes(20), options);
    EXPECT_EQ(IMV1Header::read(frame.data()).ctFlag, 0x4CFu);
    // Opened with the public-account key, not the session key.
    auto decoded = codec.decodeData({reinterpret_cast<const uint8_t*>(frame.data()), frame.size()}, cipher);
    ASSERT_EQ(decoded.kind, IMV1Frame::Decoded::kData);
    EXPECT_EQ(asString(decoded.data), asString(textBytes(20)));

    options = {};
    options.destination = kocore::MDT_IM_SERVER_SUB2;
    options.isPb = true;
    options.logId = 0x0000123400005678LL;
    frame = encode(codec, cipher, textBytes(5), options);
    const IMV1Header h = IMV1Header::read(frame.data());
    EXPECT_EQ(h.nDestType, 2u);
    EXPECT_EQ(h.nIsPb, 1u);
    EXPECT_EQ(h.nLogIdHigh, 0x1234u);
    EXPECT_EQ(h.nLogIdLow, 0x5678u);
}

TEST(IMV1FrameTest, ClientFramesOpenOnTheServerAndBackAfterARealHandshake) {
    kotest::RsaHandshakeServer server;
    kocore::IMRSA rsa(server.publicKeys());
    ASSERT_EQ(rsa.saveS2Data(3, 1024, server.makeS2KeyData(3)), 0);
    Bytes s3;
    ASSERT_EQ(rsa.getS3Data(&s3), 0);
    ko::imserver::ServerFrameCipher serverCipher;
    serverCipher.sessionKey = seededBytes(16, 5);
    ASSERT_EQ(rsa.saveS4Data(kotest::RsaHandshakeServer::sealFor(server.openS3(s3), serverCipher.sessionKey)),
              0);
    kocore::IMRSAFrameCipher clientCipher(rsa);

    IMV1Frame client, serverCodec;
    for (std::size_t size : {std::size_t{0}, std::size_t{33}, std::size_t{5000}}) {
        const Bytes packet = textBytes(size);
        const std::string up = encode(client, clientCipher, packet);
        auto opened =
            serverCodec.decodeData({reinterpret_cast<const uint8_t*>(up.data()), up.size()}, serverCipher);
        ASSERT_EQ(opened.kind, IMV1Frame::Decoded::kData);
        EXPECT_EQ(asString(opened.data), asString(packet));
        const std::string down = encode(serverCodec, serverCipher, packet);
        opened =
            client.decodeData({reinterpret_cast<const uint8_t*>(down.data()), down.size()}, clientCipher);
        ASSERT_EQ(opened.kind, IMV1Frame::Decoded::kData);
        EXPECT_EQ(asString(opened.data), asString(packet));
    }
}

// Feeds `reads` one after another and runs the reader after each, as the link does.
struct ReadRun {
    RecordingSink sink;
    bool open = true;
};

ReadRun readAll(const std::vector<std::string>& reads) {
    IMV1Frame codec;
    IMV1FrameCutter cutter;
    auto cipher = keyedCipher();
    ReadRun run;
    for (const std::string& bytes : reads) {
        EXPECT_EQ(cutter.append(bytes.data(), static_cast<int>(bytes.size())), 0);
        if (!codec.readFrames(cutter, cipher, run.sink)) {
            run.open = false;
            break;
        }
    }
    return run;
}

TEST(IMV1FrameTest, ReaderCutsFramesOutOfTheStream) {
    IMV1Frame codec;
    auto cipher = keyedCipher();
    const std::string one = encode(codec, cipher, textBytes(17));
    const std::string two = encode(codec, cipher, seededBytes(3000));
    const std::string plain = rawFrame(0x07, "as it came");
    const std::string echo = rawFrame(0x27, "");
    const std::string stage5 = rawFrame(0x25, "heartbeat, not data");
    const std::string badLength = rawFrame(0x0F, std::string(48, 'x'), 20);  // 20 bytes need 32, not 48
    const std::string paResponse = rawFrame(0x487, std::string(16, 'k'));
    const std::string text17 = asString(textBytes(17));
    const std::string text3000 = asString(seededBytes(3000));

    struct Case {
        std::string name;
        std::vector<std::string> reads;
        std::vector<std::string> data;
        std::size_t echoes = 0;
        std::size_t publicAccount = 0;
    };
    std::vector<Case> cases = {
        {"two frames in one read", {one + two}, {text17, text3000}},
        {"a split frame waits for the rest",
         {two.substr(0, 41), two.substr(41, 1000), two.substr(1041)},
         {text3000}},
        {"header split before its 40th byte", {one.substr(0, 39), one.substr(39)}, {text17}},
        {"a frame without flags as it came", {plain}, {"as it came"}},
        {"a stage-5 frame is skipped, the next delivered", {stage5 + one}, {text17}},
        {"a frame failing the decrypt check is skipped", {badLength + one}, {text17}},
        {"an echo is not data", {echo + one}, {text17}, 1},
        {"a public-account response goes its own way", {paResponse}, {}, 0, 1},
    };
    std::string bytewise = one + two;
    Case split{"byte by byte", {}, {text17, text3000}};
    for (char c : bytewise) split.reads.emplace_back(1, c);
    cases.push_back(split);

    // A bounded bad frame (wrong tag, or a stage other than data) is skipped
    // whole and the good frame behind it delivered, in one read or split over
    // two reads inside either frame.
    std::string wrongTag = rawFrame(0x07, "wrong tag, sound lengths");
    IMV1Header::storeWord(reinterpret_cast<uint8_t*>(wrongTag.data()) + IMV1Header::kTagAt, 0x494D5632);
    const std::string stage5Encrypted = rawFrame(0x0D, std::string(32, 's'));
    const std::pair<std::string, std::string> bads[] = {
        {"wrong tag", wrongTag}, {"nConFlag 5", stage5}, {"nConFlag 5 encrypted", stage5Encrypted}};
    for (const auto& [label, bad] : bads) {
        const std::string both = bad + one;
        cases.push_back({label + " then a good frame in one read", {both}, {text17}});
        cases.push_back(
            {label + ", split inside its header", {both.substr(0, 20), both.substr(20)}, {text17}});
        cases.push_back({label + ", split inside its payload",
                         {both.substr(0, IMV1Header::kSize + 3), both.substr(IMV1Header::kSize + 3)},
                         {text17}});
        cases.push_back({label + ", split inside the good frame",
                         {both.substr(0, bad.size() + 45), both.substr(bad.size() + 45)},
                         {text17}});
        cases.push_back({label + " between two good frames", {one + bad, one}, {text17, text17}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadRun run = readAll(c.reads);
        EXPECT_TRUE(run.open);
        EXPECT_EQ(run.sink.data, c.data);
        EXPECT_EQ(run.sink.echoes.size(), c.echoes);
        EXPECT_EQ(run.sink.publicAccountResponses.size(), c.publicAccount);
    }
}

TEST(IMV1FrameTest, OnlyAnUnbufferableLengthClosesTheLinkAndBeforeItsPayloadArrives) {
    IMV1Frame codec;
    auto cipher = keyedCipher();
    const std::string good = encode(codec, cipher, textBytes(17));
    auto header = [](uint32_t tag, uint32_t src, uint32_t dest) {
        IMV1Header h;
        h.nTag = tag;
        h.ctFlag = 0x0F;
        h.nSrcDataLen = src;
        h.nZipDataLen = src;
        h.nDestDataLen = dest;
        std::string out(40, '\0');
        h.write(out.data());
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool open;
        std::size_t delivered;  // good frames before and behind it that arrive
    };
    // Each case is followed by a second good frame in the same read.
    const Case cases[] = {
        {"wrong tag is skipped", header(0x494D5632, 16, 16) + std::string(16, 'x'), true, 2},
        {"nSrcDataLen at the limit is skipped", header(IMV1Header::kTag, 0x106000, 16) + std::string(16, 'x'),
         true, 2},
        {"wrong tag and nSrcDataLen at the limit", header(0, 0xFFFFFFFFu, 16) + std::string(16, 'x'), true,
         2},
        {"nDestDataLen at the limit waits", header(IMV1Header::kTag, 16, 0x105FFF), true, 1},
        {"nDestDataLen over the limit", header(IMV1Header::kTag, 16, 0x106000), false, 1},
        {"wrong tag and nDestDataLen over the limit", header(0x58585858, 16, 0x106000), false, 1},
        {"40 + len would wrap in 32 bits", header(IMV1Header::kTag, 16, 0xFFFFFFF0u), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IMV1FrameCutter cutter;
        RecordingSink sink;
        const std::string bytes = good + c.bytes + good;
        ASSERT_EQ(cutter.append(bytes.data(), static_cast<int>(bytes.size())), 0);
        EXPECT_EQ(codec.readFrames(cutter, cipher, sink), c.open);
        EXPECT_EQ(sink.data.size(), c.delivered);
        EXPECT_LT(cutter.capacity(), 4096u);
    }
}

TEST(IMV1FrameTest, DiscardsAreLoggedWithTheirReason) {
    kotest::CoreLogCapture log;
    const ReadRun run = readAll({rawFrame(0x25, "x")});
    EXPECT_TRUE(run.sink.data.empty());
    bool found = false;
    for (const std::string& line : log.lines()) found |= line.find("discard one packet") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(IMV1FrameTest, ASkippedHeaderIsLoggedWithItsWords) {
    IMV1Header h;
    h.nTag = 0x494D5632;
    h.ctFlag = 0x0D;
    h.setLengths(16);
    h.nSrcDataLen = 0x106000;
    h.setLogId(42);
    std::string frame(IMV1Header::kSize, '\0');
    h.write(frame.data());
    frame += std::string(16, 'x');

    kotest::CoreLogCapture log;
    const ReadRun run = readAll({frame});
    EXPECT_TRUE(run.open);
    EXPECT_TRUE(run.sink.data.empty());
    const std::string expected =
        "discard one packet, logid=42, nTag=" + std::to_string(0x494D5632) +
        ", ctFlag.nConFlag=5, nDestDataLen=16, nSrcDataLen=" + std::to_string(0x106000);
    bool found = false;
    for (const std::string& line : log.lines()) found |= line.find(expected) != std::string::npos;
    std::string all;
    for (const std::string& line : log.lines()) all += "[" + line + "]";
    EXPECT_TRUE(found) << expected << "\n" << all;
}

}  // namespace
