#include "util/KoCoreLog.h"

#include "util/KoCoreLogFile.h"
#include "util/KoCoreLogReader.h"

#include "core/KoCoreLogTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kocore;
using kotest::LogCallRecorder;

class KoCoreLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnableKoCoreLog(1);
        InitKoCoreLogCallback(&m_sink);
    }
    void TearDown() override {
        InitKoCoreLogCallback(nullptr);
        EnableKoCoreLog(0);
    }
    LogCallRecorder m_sink;
};

TEST_F(KoCoreLogTest, LevelDecidesWhichFunctionsWrite) {
    struct Case {
        int level;
        std::string written;  // callback operations of PrintLogD, I, W, E, PrintLog in that order
    };
    const Case cases[] = {
        {0, "diwed"}, {2, "diwed"}, {3, "iwed"}, {4, "iwed"}, {5, "wed"},
        {8, "wed"},   {9, "ed"},    {16, "ed"},  {17, "d"},   {1 << 30, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        LogCallRecorder sink;
        InitKoCoreLogCallback(&m_sink);
        kocoreChangeLogLevel(c.level);
        InitKoCoreLogCallback(&sink);
        const int results[] = {PrintLogD("x"), PrintLogI("x"), PrintLogW("x"), PrintLogE("x"), PrintLog("x")};
        InitKoCoreLogCallback(&m_sink);
        std::string written;
        for (const auto& call : sink.calls()) written += call.level;
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(std::count(std::begin(results), std::end(results), 1), static_cast<long>(c.written.size()))
            << "a written line returns its length, a filtered one 0";
    }
}

TEST_F(KoCoreLogTest, StartsAtErrorLevelAndAnnouncesANewLevel) {
    EXPECT_EQ(PrintLogI("info"), 0);
    EXPECT_EQ(PrintLogE("error"), 5);
    kocoreChangeLogLevel(1);
    const auto calls = m_sink.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].level, 'e');
    EXPECT_EQ(calls[1].text, "new level: 1");
}

// An argument of a line nobody gets is never built (the costly ones are time
// strings and hex dumps); a written line builds it once. Also through the
// qualified name, which call sites outside the namespace use.
TEST_F(KoCoreLogTest, ArgumentsAreBuiltOnlyForLinesThatAreWritten) {
    struct Case {
        int enabled;
        int level;
        std::string written;  // as in LevelDecidesWhichFunctionsWrite
    };
    const Case cases[] = {{1, 2, "diwed"}, {1, 5, "wed"}, {1, 16, "ed"}, {1, 17, "d"}, {0, 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", level " << c.level);
        kocoreChangeLogLevel(c.level);
        EnableKoCoreLog(c.enabled);
        std::string built;
        const auto argument = [&built](char level) {
            built += level;
            return "a";
        };
        LogCallRecorder sink;
        InitKoCoreLogCallback(&sink);
        const int results[] = {PrintLogD("%s", argument('d')), PrintLogI("%s", argument('i')),
                               kocore::PrintLogW("%s", argument('w')), kocore::PrintLogE("%s", argument('e')),
                               PrintLog("%s", argument('d'))};
        InitKoCoreLogCallback(&m_sink);
        EXPECT_EQ(built, c.written);
        EXPECT_EQ(sink.calls().size(), c.written.size());
        EXPECT_EQ(std::count(std::begin(results), std::end(results), 1), static_cast<long>(c.written.size()));
    }
}

TEST_F(KoCoreLogTest, DisabledLoggingWritesNothingEvenForPrintLog) {
    EnableKoCoreLog(0);
    EXPECT_EQ(PrintLog("x"), 0);
    EXPECT_EQ(PrintLogE("x"), 0);
    EXPECT_TRUE(m_sink.calls().empty());
}

TEST_F(KoCoreLogTest, LongMessagesAreCutAt2047Characters) {
    const std::string message(3000, 'm');
    EXPECT_EQ(PrintLogE("%s", message.c_str()), 2047);
    EXPECT_EQ(PrintLogE("\n%s", message.c_str()), 2047);
    const auto calls = m_sink.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, message.substr(0, 2047));
    EXPECT_EQ(calls[0].length, 2047);
    EXPECT_EQ(calls[1].text, message.substr(0, 2046)) << "the cut counts the dropped line feed";
}

TEST_F(KoCoreLogTest, OneLeadingLineFeedIsDropped) {
    PrintLogE("\nfirst");
    PrintLogE("\n\nsecond");
    PrintLogE("no feed\n");
    PrintLogE("\n");
    PrintLogE("%s", "");
    const auto calls = m_sink.calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].text, "first");
    EXPECT_EQ(calls[1].text, "\nsecond");
    EXPECT_EQ(calls[2].text, "no feed\n");
    EXPECT_EQ(calls[3].length, 0);
    EXPECT_EQ(calls[4].length, 0);
}

TEST_F(KoCoreLogTest, WithoutFileOrCallbackLinesGoToStandardOutputUnchanged) {
    InitKoCoreLogCallback(nullptr);
    testing::internal::CaptureStdout();
    PrintLogE("\nto stdout %d", 7);
    PrintLogE("\n\nagain");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nto stdout 7\n\nagain");
}

TEST_F(KoCoreLogTest, EachLineGoesToExactlyOneSinkFileFirst) {
    const auto dir = kotest::freshLogDir("precedence");
    ASSERT_TRUE(OpenKoCoreLogFile(dir.c_str(), 0, "version 1"));
    testing::internal::CaptureStdout();
    PrintLogE("\nto the file");
    EXPECT_TRUE(m_sink.calls().empty());

    // An unusable directory leaves no file: lines go to the callback again.
    EXPECT_FALSE(OpenKoCoreLogFile("", 0, "version 1"));
    PrintLogE("\nto the callback");
    InitKoCoreLogCallback(nullptr);
    PrintLogE("\nto stdout");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nto stdout");

    const auto calls = m_sink.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "to the callback");
    const auto files = kotest::logFilesIn(dir);
    ASSERT_EQ(files.size(), 1u);
    const auto read = KoCoreLogReader::readFile(files[0]);
    ASSERT_TRUE(read.ok()) << read.message;
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_TRUE(read.lines[0].ends_with(" 64 [" + [] {
        char pid[16];
        std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(getpid()));
        return std::string(pid);
    }() + "] {kocore} version 1"));
    EXPECT_TRUE(read.lines[1].ends_with("] {kocore} to the file")) << read.lines[1];
}

TEST_F(KoCoreLogTest, FileLinesCarryTheHeadAndTheLevelTag) {
    kotest::useFixedUtcClock();
    kocoreChangeLogLevel(1);
    const auto dir = kotest::freshLogDir("tags");
    ASSERT_TRUE(OpenKoCoreLogFile(dir.c_str(), 0, "v"));
    PrintLogD("\nd %d", 1);
    PrintLogI("\ni");
    PrintLogW("\nw");
    PrintLogE("\ne");
    PrintLog("\nplain");
    const auto read = KoCoreLogReader::readFile(kotest::logFilesIn(dir).at(0));
    ASSERT_TRUE(read.ok()) << read.message;
    char pid[16];
    std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(getpid()));
    const std::string head = "2019-01-02 03:04:05.678 ";
    const std::string tail = std::string(" [") + pid + "] {kocore} ";
    const std::vector<std::string> expected = {
        head + "64" + tail + "v", head + "16" + tail + "d 1", head + "32" + tail + "i",
        head + "48" + tail + "w", head + "64" + tail + "e",   head + "16" + tail + "plain",
    };
    EXPECT_EQ(read.lines, expected);
}

}  // namespace
