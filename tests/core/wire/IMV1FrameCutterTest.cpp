// The receive buffer of the link: whole frames come out in order and intact
// however the stream is split into reads, frames are cut where they lie, and
// the array grows by doubling to what the largest frame needs and no further.
#include "wire/IMV1FrameCutter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using kocore::IMV1FrameCutter;
using kocore::IMV1Header;

// A data-stage frame whose payload repeats `fill`.
std::string cutterFrame(std::size_t payload, char fill) {
    IMV1Header h;
    h.ctFlag = IMV1Header::kStageData;
    h.setLengths(static_cast<uint32_t>(payload));
    std::string out(IMV1Header::kSize, '\0');
    h.write(out.data());
    out.append(payload, fill);
    return out;
}

TEST(IMV1FrameCutterTest, FramesComeOutWholeAndInOrderHoweverTheReadsSplitThem) {
    const std::vector<std::size_t> sizes = {0, 1, 17, 1000, 70000, 3, 300000, 40, 1 << 20, 5, 65536, 2};
    std::string stream;
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        frames.push_back(cutterFrame(sizes[i], static_cast<char>('a' + i)));
        stream += frames.back();
    }
    struct Case {
        const char* name;
        std::size_t minRead, maxRead;
    };
    const Case cases[] = {
        {"byte by byte at the start, then small reads", 1, 7},
        {"reads around a header's size", 30, 90},
        {"reads of up to 64 KiB", 1, 65536},
        {"reads larger than most frames", 100000, 400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> readSize(c.minRead, c.maxRead);
        IMV1FrameCutter cutter;
        std::size_t next = 0;
        for (std::size_t at = 0; at < stream.size();) {
            // Byte-by-byte cases would take too long over 1 MiB: they speed up after 5 KiB.
            const std::size_t n =
                std::min(stream.size() - at,
                         at > 5000 ? std::max<std::size_t>(readSize(random), 4096) : readSize(random));
            ASSERT_EQ(cutter.append(stream.data() + at, static_cast<int>(n)), 0);
            at += n;
            while (cutter.peek() == IMV1FrameCutter::kFrame) {
                ASSERT_LT(next, frames.size());
                const auto front = cutter.front();
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(front.data()), front.size()),
                          frames[next]);
                cutter.popFront();
                ++next;
            }
        }
        EXPECT_EQ(next, frames.size());
        EXPECT_EQ(cutter.bufferedLength(), 0u);
        // Doubling from 2 KiB: the largest frame plus one read fits in at most twice that.
        EXPECT_LE(cutter.capacity(), 2 * ((1u << 20) + IMV1Header::kSize + c.maxRead));
        cutter.clear();
        EXPECT_EQ(cutter.capacity(), IMV1FrameCutter::kInitialCapacity);
    }
}

TEST(IMV1FrameCutterTest, DroppingAFrameLeavesTheNextWhereItLies) {
    const std::string three = cutterFrame(10, 'x') + cutterFrame(20, 'y') + cutterFrame(30, 'z');
    IMV1FrameCutter cutter;
    ASSERT_EQ(cutter.append(three.data(), static_cast<int>(three.size())), 0);
    const uint8_t* first = cutter.front().data();
    cutter.popFront();
    EXPECT_EQ(cutter.front().data(), first + 50);
    cutter.popFront();
    EXPECT_EQ(cutter.front().data(), first + 50 + 60);
    EXPECT_EQ(cutter.front().size(), 70u);
}

TEST(IMV1FrameCutterTest, APartialFrameMovesToTheFrontOnlyWhenTheNextReadNeedsTheRoom) {
    IMV1FrameCutter cutter;
    const std::string whole = cutterFrame(1000, 'w');
    const std::string next = cutterFrame(1500, 'n');
    const std::string bytes = whole + next.substr(0, 100);
    ASSERT_EQ(cutter.append(bytes.data(), static_cast<int>(bytes.size())), 0);  // 1,140 of 2,048
    cutter.popFront();
    const uint32_t capacity = cutter.capacity();
    // 1,440 more bytes fit the array only once the 100 buffered ones move up.
    ASSERT_EQ(cutter.append(next.data() + 100, static_cast<int>(next.size() - 100)), 0);
    EXPECT_EQ(cutter.capacity(), capacity);
    ASSERT_EQ(cutter.peek(), IMV1FrameCutter::kFrame);
    const auto front = cutter.front();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(front.data()), front.size()), next);
}

TEST(IMV1FrameCutterTest, RefusesBadAppendsAndKeepsWhatItHad) {
    IMV1FrameCutter cutter;
    const std::string one = cutterFrame(4, 'k');
    ASSERT_EQ(cutter.append(one.data(), static_cast<int>(one.size())), 0);
    EXPECT_EQ(cutter.append(one.data(), -1), -1);
    EXPECT_EQ(cutter.append(nullptr, 5), -1);
    EXPECT_EQ(cutter.append(nullptr, 0), 0);
    EXPECT_EQ(cutter.bufferedLength(), one.size());
    EXPECT_EQ(cutter.peek(), IMV1FrameCutter::kFrame);
}

}  // namespace
