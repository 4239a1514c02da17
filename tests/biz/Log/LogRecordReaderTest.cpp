#include "Biz/Log/LogRecordReader.h"

#include "biz/Log/RollingLogTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::LogRecordReader;
using kotest::framed;

TEST(LogRecordReaderTest, SplitsRecordsOrStopsAtTheFirstOneCutShort) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> records;
        int error;
        std::size_t offset;
    };
    const std::string two = framed("alpha") + framed("");
    const Case cases[] = {
        {"empty file", "", {}, LogRecordReader::kOk, 0},
        {"records, one empty", two, {"alpha", ""}, LogRecordReader::kOk, 0},
        {"binary payload", framed("\0\r\n\xFF"s), {"\0\r\n\xFF"s}, LogRecordReader::kOk, 0},
        {"cut inside a length",
         two + "\x03\x00"s,
         {"alpha", ""},
         LogRecordReader::kTruncatedRecord,
         two.size()},
        {"cut inside a payload",
         two + framed("gamma").substr(0, 7),
         {"alpha", ""},
         LogRecordReader::kTruncatedRecord,
         two.size()},
        {"length far past the end", "\xFF\xFF\xFF\xFFxyz"s, {}, LogRecordReader::kTruncatedRecord, 0},
        {"big-endian length read as little", "\x00\x00\x00\x02hi"s, {}, LogRecordReader::kTruncatedRecord, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = LogRecordReader::read(c.bytes);
        EXPECT_EQ(result.records, c.records);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.offset, c.offset);
        EXPECT_EQ(result.message.empty(), c.error == LogRecordReader::kOk) << result.message;
    }
}

TEST(LogRecordReaderTest, TheMessageNamesTheRecordAndItsOffset) {
    const auto result = LogRecordReader::read(framed("a") + framed("bb") + framed("ccc").substr(0, 5));
    EXPECT_EQ(result.message, "record 2 at byte 11: cut after 1 of 3 bytes");
}

TEST(LogRecordReaderTest, AFileThatCannotBeReadIsReported) {
    const auto dir = kotest::freshTestDir();
    for (const auto& path : {dir / "absent.log", dir}) {
        const auto result = LogRecordReader::readFile(path);
        EXPECT_EQ(result.error, LogRecordReader::kUnreadableFile) << path;
        EXPECT_NE(result.message.find(path.string()), std::string::npos);
    }
    kotest::writeBytes(dir / "logtrace.log", framed("on disk"));
    EXPECT_EQ(LogRecordReader::readFile(dir / "logtrace.log").records, std::vector<std::string>{"on disk"});
}

}  // namespace
