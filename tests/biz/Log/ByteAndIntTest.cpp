#include "Biz/Log/ByteAndInt.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using ko::ByteAndInt;

TEST(ByteAndIntTest, ValuesAndTheirLittleEndianBytes) {
    struct Case {
        std::int32_t value;
        std::array<std::uint8_t, 4> bytes;
    };
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0}},
        {1, {1, 0, 0, 0}},
        {-1, {0xff, 0xff, 0xff, 0xff}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {INT32_MIN, {0, 0, 0, 0x80}},
        {INT32_MAX, {0xff, 0xff, 0xff, 0x7f}},
        {-256, {0x00, 0xff, 0xff, 0xff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint8_t area[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(ByteAndInt::startInt(c.value, area + 1), area + 1);
        EXPECT_EQ(area[0], 0xAA);  // writes exactly its four bytes
        EXPECT_EQ(area[5], 0xAA);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), area + 1));
        EXPECT_EQ(ByteAndInt::IntToByte(c.value), c.bytes);
        EXPECT_EQ(ByteAndInt::bytesToInt(c.bytes.data()), c.value);
        EXPECT_EQ(ByteAndInt::BytesToInt(c.bytes.data()), c.value);
    }
}

}  // namespace
