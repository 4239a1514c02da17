#include "util/KoCoreDiag.h"

#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

#include "core/KoCoreLogTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace kocore;
using kotest::LogCallRecorder;

class KoCoreDiagTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnableKoCoreLog(1);
        InitKoCoreLogCallback(&m_sink);
        kocoreChangeLogLevel(1);
        m_skip = m_sink.calls().size();  // the "new level" line
    }
    void TearDown() override {
        InitKoCoreLogCallback(nullptr);
        EnableKoCoreLog(0);
        SetKoCoreLogClock(nullptr);
    }
    std::vector<LogCallRecorder::Call> calls() const {
        const auto all = m_sink.calls();
        return {all.begin() + static_cast<long>(m_skip), all.end()};
    }
    LogCallRecorder m_sink;
    std::size_t m_skip = 0;
};

std::string batch(const std::vector<std::string>& entries, int count) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &count, 4);
    for (const std::string& entry : entries) {
        const auto length = static_cast<std::uint32_t>(entry.size());
        bytes.append(reinterpret_cast<const char*>(&length), 4);
        bytes += entry;
    }
    return bytes;
}

TEST(KoCoreDiagNamesTest, LoginStatesHaveTheirNames) {
    const char* names[] = {"UNLOGIN", "LOGGEDIN", "RETRYING", "RETRYCOUNTING", "OFFLINE", "NULL", "LOGGING"};
    for (int state = 0; state < 7; ++state) EXPECT_STREQ(GetLoginStateString(state), names[state]);
    EXPECT_STREQ(GetLoginStateString(7), "UNKNOWN");
    EXPECT_STREQ(GetLoginStateString(-1), "UNKNOWN");
}

TEST(KoCoreDiagNamesTest, ReadsFourBytesInHostOrderAndTellsTheTimeOfDay) {
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0xff};
    EXPECT_EQ(Get4ByteIntFromBuffer(bytes), 0x04030201u);
    EXPECT_EQ(Get4ByteIntFromBuffer(bytes + 1), 0xff040302u);
    kotest::useFixedUtcClock();
    EXPECT_EQ(GetNowTime1(), "03:04:05.678");
    SetKoCoreLogClock(nullptr);
}

TEST_F(KoCoreDiagTest, Md5FingerprintIsUpperCaseHex) {
    PrintDataMd5("abc", 3);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, 'i');
    EXPECT_EQ(logged[0].text, "buffer: len=3, dataMD5[hex]=900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(KoCoreDiagTest, ArrayShowsTheFullLengthAndAt512Bytes) {
    std::string data(600, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
    PrintArray(data.data(), 600);
    PrintArray(reinterpret_cast<const unsigned char*>("\xab\x01"), 2);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].level, 'd');
    const std::string prefix = "buffer: len=600, data=[hex]";
    ASSERT_EQ(logged[0].text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(logged[0].text.size(), prefix.size() + 512 * 3);
    EXPECT_EQ(logged[0].text.substr(prefix.size(), 12), "00 01 02 03 ");
    EXPECT_EQ(logged[0].text.substr(logged[0].text.size() - 3), "ff ");
    EXPECT_EQ(logged[1].text, "buffer: len=2, data=[hex]ab 01 ");
}

TEST_F(KoCoreDiagTest, SentPacketsAreLoggedWithTheirSecretsMasked) {
    kotest::useFixedUtcClock();
    const std::string packet = R"(<login user="bob" password="hunter2"/>)";
    PrintSendXml(packet.data(), static_cast<int>(packet.size()), 0, 42);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, 'd');
    EXPECT_EQ(logged[0].text,
              "[03:04:05.678]send Xml [logid=42]: type=0, len=38, data=\n"
              R"(<login user="bob" password="******"/>)");
}

TEST_F(KoCoreDiagTest, BatchesAreLoggedEntryByEntryWithinTheirBounds) {
    const std::string good = batch({"<a/>", "Cookie: sid=s3cret"}, 2);
    PrintSendXml(good.data(), static_cast<int>(good.size()), 2, 7);
    const std::string overrun = batch({"<b/>"}, 3);
    PrintSendXml(overrun.data(), static_cast<int>(overrun.size()), 2, 8);
    std::string lying = batch({"<c/>"}, 1);
    lying[4] = '\x7f';  // the entry claims 127 bytes
    PrintSendXml(lying.data(), static_cast<int>(lying.size()), 2, 9);

    const auto logged = calls();
    ASSERT_EQ(logged.size(), 8u);
    EXPECT_EQ(logged[0].text, "send Batch Xml[logid=7]: count=2 ");
    EXPECT_EQ(logged[1].text, "(0) <a/>");
    EXPECT_EQ(logged[2].text, "(1) Cookie: ******");
    EXPECT_EQ(logged[3].text, "send Batch Xml[logid=8]: count=3 ");
    EXPECT_EQ(logged[4].text, "(0) <b/>");
    EXPECT_EQ(logged[5].level, 'e');
    EXPECT_NE(logged[5].text.find("entry (1) overruns"), std::string::npos);
    EXPECT_EQ(logged[6].text, "send Batch Xml[logid=9]: count=1 ");
    EXPECT_EQ(logged[7].level, 'e');
    EXPECT_NE(logged[7].text.find("entry (0) overruns"), std::string::npos);
}

TEST_F(KoCoreDiagTest, UnknownDestinationsAreErrors) {
    const std::string packet = "token=abc&x=1";
    PrintSendXml(packet.data(), static_cast<int>(packet.size()), 9, 5);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, 'e');
    EXPECT_EQ(logged[0].text, "[logid=5]send Xml illegal destination: token=******&x=1");
}

TEST_F(KoCoreDiagTest, MissingBuffersAreReportedNotRead) {
    PrintArray(static_cast<const char*>(nullptr), 10);
    PrintDataMd5(nullptr, 10);
    PrintSendXml(nullptr, 10, 0, 1);
    const auto logged = calls();
    ASSERT_EQ(logged.size(), 3u);
    for (const auto& call : logged) EXPECT_NE(call.level, 'd') << call.text;
}

}  // namespace
