// The logger end to end: settings file, level filter, line format, records on
// disk read back and descrambled, the real-time port, the temporary level and
// the packet printers. Each test runs in its own process, so each starts the
// process-wide logger with its own clock, folder, user id and port.
#include "Biz/Log/LogCallback.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Log/LogRecordReader.h"
#include "Biz/Log/RC4Cipher.h"
#include "Biz/interfaces/IProcessMsgPortCon.h"
#include "platform/ManualClock.h"
#include "platform/PlatformLog.h"
#include "platform/SerialQueue.h"
#include "platform/Subprocess.h"
#include "platform/Utf16.h"
#include "support/TestEnvironment.h"

#include "RollingLogTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ko::LogHelper;

class FakePort : public ko::IProcessMsgPortCon {
public:
    bool sendMessage(std::string_view text, std::int32_t msgID) override {
        std::lock_guard lock(m_lock);
        m_sent.emplace_back(std::string(text), msgID);
        return false;  // nobody listening: must not matter
    }
    std::vector<std::pair<std::string, std::int32_t>> sent() {
        std::lock_guard lock(m_lock);
        return m_sent;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, std::int32_t>> m_sent;
};

class LogHelperFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = kotest::freshTestDir();
        ASSERT_TRUE(LogHelper::start({m_clock, m_dir, [this] { return m_uid.load(); }, m_port, {}, 4242}));
    }
    static void drain() {
        LogHelper::logQueue()->sync([] {});
    }
    fs::path fileOf(std::int64_t uid) const { return m_dir / "Log" / std::to_string(uid) / "logtrace.log"; }
    // The lines of the user's current file, descrambled.
    std::vector<std::string> linesOf(std::int64_t uid) const {
        const auto result = ko::LogRecordReader::readFile(fileOf(uid));
        EXPECT_TRUE(result.ok()) << result.message;
        std::vector<std::string> lines;
        for (const auto& record : result.records)
            lines.push_back(ko::RC4Cipher::RC4DecryteWithNSDataOrign(record, LogHelper::logKey()));
        return lines;
    }
    std::vector<std::string> flushedLines() {
        drain();
        LogHelper::flushLog();
        return linesOf(m_uid.load());
    }
    std::string settingsText() const { return kotest::readBytes(m_dir / LogHelper::kSettingsFileName); }

    std::shared_ptr<ko::ManualClock> m_clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<FakePort> m_port = std::make_shared<FakePort>();
    std::atomic<std::int64_t> m_uid{5};
    fs::path m_dir;
};

TEST_F(LogHelperFilesTest, StartingWithoutASettingsFileWritesTheDefaultTextAndKeepsTheDefaults) {
    EXPECT_EQ(settingsText(),
              "VERSION=5\nFILE_OUTPUT_LEVEL=1\nFILE_MAX_SIZE=10485760\nFILE_MAX_COUNT=20\n"
              "UPLOAD_MAX_COUNT=1\nREAL_TIME_LOG=0\nPACKET_BASE64_LOG=0");
    EXPECT_EQ(LogHelper::currentLogLevel(), 1);
    EXPECT_EQ(LogHelper::getFileLogger().outputFileMaxSize(), 10485760);
    EXPECT_EQ(LogHelper::getFileLogger().outputFileMaxCount(), 20);
    EXPECT_EQ(LogHelper::uploadFileMaxCount(), 1);
    EXPECT_EQ(LogHelper::realTimeLog(), 0);
    EXPECT_FALSE(LogHelper::logRecvPacket());
    EXPECT_FALSE(LogHelper::start({}));  // the state is set up once
}

TEST_F(LogHelperFilesTest, SettingsFileMatrix) {
    struct Case {
        const char* name;
        const char* text;
        bool rewritten;  // replaced by the default text
        std::int64_t level;
        std::int64_t maxSize;
        std::int32_t maxCount, uploadCount, realTime;
        bool recvPacket;
    };
    const Case cases[] = {
        {"outdated", "VERSION=4\nFILE_OUTPUT_LEVEL=0", true, 1, 10485760, 20, 1, 0, false},
        {"no version", "FILE_OUTPUT_LEVEL=0\nFILE_MAX_COUNT=2", true, 1, 10485760, 20, 1, 0, false},
        {"version only", "VERSION=5", false, 1, 10485760, 20, 1, 0, false},
        {"spaces around =", "VERSION = 5\r\nFILE_OUTPUT_LEVEL = 2\r\n", false, 2, 10485760, 20, 1, 0, false},
        {"two = signs", "VERSION=5\nFILE_OUTPUT_LEVEL=2=3", false, 1, 10485760, 20, 1, 0, false},
        {"everything, CR ends",
         "VERSION=6\rFILE_OUTPUT_LEVEL=3\rFILE_MAX_SIZE=4096\rFILE_MAX_COUNT=3\r"
         "UPLOAD_MAX_COUNT=4\rREAL_TIME_LOG=1\rPACKET_BASE64_LOG=yes",
         false, 3, 4096, 3, 4, 1, true},
        {"keys are case-sensitive", "VERSION=5\nfile_output_level=3", false, 1, 10485760, 20, 1, 0, false},
    };
    const fs::path file = m_dir / LogHelper::kSettingsFileName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogHelper::setOutputLevel(1);
        LogHelper::setOutputFileMaxSize(10485760);
        LogHelper::setOutputFileMaxCount(20);
        LogHelper::setUploadFileMaxCount(1);
        LogHelper::setRealTimeLog(0);
        LogHelper::setLogRecvPacket(false);
        kotest::writeBytes(file, c.text);
        LogHelper::checkLogSettings();
        EXPECT_EQ(settingsText(), c.rewritten ? LogHelper::kDefaultSettingsText : c.text);
        EXPECT_EQ(LogHelper::currentLogLevel(), c.level);
        EXPECT_EQ(LogHelper::getFileLogger().outputFileMaxSize(), c.maxSize);
        EXPECT_EQ(LogHelper::getFileLogger().outputFileMaxCount(), c.maxCount);
        EXPECT_EQ(LogHelper::uploadFileMaxCount(), c.uploadCount);
        EXPECT_EQ(LogHelper::realTimeLog(), c.realTime);
        EXPECT_EQ(LogHelper::logRecvPacket(), c.recvPacket);
    }
}

TEST_F(LogHelperFilesTest, AnUnreadableSettingsFileIsReportedAndTheSettingsStay) {
    const fs::path file = m_dir / LogHelper::kSettingsFileName;
    fs::remove(file);
    fs::create_directories(file / "inside");  // a folder where the file should be: neither read nor written
    kotest::LogCapture capture;
    LogHelper::setOutputLevel(2);
    LogHelper::checkLogSettings();
    EXPECT_EQ(LogHelper::currentLogLevel(), 2);
    EXPECT_EQ(capture.errorsContaining("Error code "), 2);
    EXPECT_TRUE(fs::is_directory(file / "inside")) << "nothing of the user's is removed";
}

TEST_F(LogHelperFilesTest, ARecordIsALittleEndianLengthAndTheScrambledLineInTheExactFormat) {
    const auto queue = ko::SerialQueue::create("chatQueue");
    queue->sync([] { LogHelper::logWithLevel(LogHelper::kWarning, "void Chat::send():88", "queued 3\r\n"); });
    drain();
    LogHelper::flushLog();

    const std::string bytes = kotest::readBytes(fileOf(5));
    const auto records = ko::LogRecordReader::read(bytes);
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records.records.size(), 1u);
    const std::string& stored = records.records[0];
    EXPECT_EQ(bytes.substr(0, 4), kotest::framed(stored).substr(0, 4));
    EXPECT_EQ(stored.find("queued"), std::string::npos) << "the line is scrambled";

    const std::string line = ko::RC4Cipher::RC4DecryteWithNSDataOrign(stored, LogHelper::logKey());
    const std::regex format(
        R"(\[4242:chatQueue\]\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[WARNING\] \[void Chat::send\(\):88\]\r\nqueued 3)");
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    EXPECT_EQ(LogHelper::logKey().size(), 16u);
}

TEST_F(LogHelperFilesTest, TheLevelFilterAndTheRealTimePort) {
    LogHelper::log("debug dropped");
    LogHelper::logWithLevelAndMessage(1, "info kept");
    LogHelper::setRealTimeLog(2);  // only 1 switches mirroring on
    LogHelper::logWithLevelAndMessage(3, "error kept");
    drain();  // the flag is read when the line is written
    LogHelper::setRealTimeLog(1);
    LogHelper::logWithLevelAndMessage(7, "level seven");
    LogHelper::logWithLevelAndMessage(0, "filtered, not mirrored");
    drain();
    LogHelper::setOutputLevel(4);
    for (int level = 0; level <= 3; ++level) LogHelper::logWithLevelAndMessage(level, "above every level");

    const auto lines = flushedLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("][INFO] info kept"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("][ERROR] error kept"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("][(null)] level seven"), std::string::npos) << lines[2];

    const auto sent = m_port->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, lines[2]);
    EXPECT_EQ(sent[0].second, 1'700'000'000);
    EXPECT_FALSE(LogHelper::willLog(3));
    EXPECT_EQ(LogHelper::stringForLevel(7), nullptr);
}

TEST_F(LogHelperFilesTest, NothingIsWrittenWhileNobodyIsSignedInAndLinesLandInTheUsersFolderAfterwards) {
    m_uid = 0;
    LogHelper::log("ignored");  // below the level
    LogHelper::logWithLevelAndMessage(1, "before sign-in");
    m_clock->advance(std::chrono::seconds(11));
    LogHelper::logWithLevelAndMessage(1, "still nobody");
    drain();
    EXPECT_FALSE(fs::exists(m_dir / "Log"));

    m_uid = 77;
    m_clock->advance(std::chrono::seconds(11));
    LogHelper::logWithLevelAndMessage(1, "signed in");
    drain();  // the interval passed with a user: this append flushes
    const auto lines = linesOf(77);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("before sign-in"), std::string::npos);
    EXPECT_NE(lines[2].find("signed in"), std::string::npos);
    EXPECT_EQ(LogHelper::getFileDirectory(), m_dir / "Log" / "77");
}

TEST_F(LogHelperFilesTest, LongLinesAreCutAt18432UnitsAndACutInsideASurrogatePairDropsTheLine) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::size_t before = LogHelper::getFileLogger().cachedByteCount();
    LogHelper::appendCrptyToFile(std::string(18431, 'a') + emoji + "tail");
    EXPECT_EQ(LogHelper::getFileLogger().cachedByteCount(), before) << "cut between the halves: dropped";
    LogHelper::appendCrptyToFile("");
    EXPECT_EQ(LogHelper::getFileLogger().cachedByteCount(), before);

    LogHelper::appendCrptyToFile(std::string(18430, 'b') + emoji + "tail");
    LogHelper::appendCrptyToFile(std::string(20000, 'c'));
    const auto lines = flushedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(18430, 'b') + emoji);
    EXPECT_EQ(ko::utf16Length(lines[1]), 18432u);
}

TEST_F(LogHelperFilesTest, ATemporaryLevelReturnsAfterItsHoursOnTheClock) {
    LogHelper::setLogLevel(0, 2);
    EXPECT_EQ(LogHelper::currentLogLevel(), 0);
    m_clock->advance(std::chrono::seconds(7199));
    drain();
    EXPECT_EQ(LogHelper::currentLogLevel(), 0);
    m_clock->advance(std::chrono::seconds(1));
    drain();
    EXPECT_EQ(LogHelper::currentLogLevel(), 1);

    // Two calls within the duration: both restore what the second one saved.
    LogHelper::setLogLevel(2, 2);
    m_clock->advance(std::chrono::hours(1));
    LogHelper::setLogLevel(3, 2);
    m_clock->advance(std::chrono::hours(1));
    drain();
    EXPECT_EQ(LogHelper::currentLogLevel(), 2);
    m_clock->advance(std::chrono::hours(1));
    drain();
    EXPECT_EQ(LogHelper::currentLogLevel(), 2);

    LogHelper::setLogLevel(1, 0);  // lasting
    m_clock->advance(std::chrono::hours(100));
    drain();
    EXPECT_EQ(LogHelper::currentLogLevel(), 1);
    const auto lines = flushedLines();
    bool restoredLine = false;
    for (const auto& line : lines)
        restoredLine |= line.find("有效时间过后 loglevel : 1") != std::string::npos;
    EXPECT_TRUE(restoredLine);
}

TEST_F(LogHelperFilesTest, MessagePacketsAreLoggedHeadOnlyAboveDebugAndSecretsNeverReachTheLog) {
    const std::string head = "msg 2.6 R 17\r\nmethod:msg_request\r\nuid:5\r\n";
    const std::string packet = head + "\r\n<msg>secret words</msg>";
    EXPECT_EQ(LogHelper::describeSendPacket(packet),
              "\n[send packet]-----------------------------------------\n" + head +
                  "\n[end]-------------------------------------------------");
    LogHelper::logSendPacket(packet);
    LogHelper::setOutputLevel(0);
    EXPECT_NE(LogHelper::describeSendPacket(packet).find("secret words"), std::string::npos);
    LogHelper::setOutputLevel(1);

    const std::string login = "user 3.0 R 2\r\nmethod:login\r\npassword:hunter2\r\ntoken:abc123\r\n\r\n";
    const std::string logged = LogHelper::describeSendPacket(login);
    EXPECT_EQ(logged.find("hunter2"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("abc123"), std::string::npos) << logged;

    const auto lines = flushedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[INFO] \n[send packet]"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("secret words"), std::string::npos);
}

TEST_F(LogHelperFilesTest, OfflineRepliesAreLoggedAsTheirHeadAndOneDescriptionPerMessage) {
    const std::string head = "msg 2.6 A 9\r\nmethod:get_offline_msg\r\n";
    const std::string reply = head + "\r\nBODY";
    const std::string frame = "\n[recv packet]-----------------------------------------\n";
    const std::string tail = "\n[end]-------------------------------------------------";
    EXPECT_EQ(LogHelper::describeRecvPacket(reply), frame + head + "\r\n" + tail);

    LogHelper::setOfflineMessageDescriber([](std::string_view body) {
        return std::vector<std::string>{"first of " + std::string(body), "second"};
    });
    EXPECT_EQ(LogHelper::describeRecvPacket(reply), frame + head + "\r\nfirst of BODY\r\nsecond\r\n" + tail);
    const std::string other = "user 3.0 A 4\r\nmethod:query\r\n\r\n<ok/>";
    EXPECT_EQ(LogHelper::describeRecvPacket(other), frame + other + tail);
}

TEST_F(LogHelperFilesTest, TheCoreLogCallbackFeedsTheLogWithItsPrefixAndLevels) {
    kotest::LogCapture capture;
    ko::LogCallback callback;
    kocore::ILogCallback& sink = callback;
    sink.d("d line", 6);
    sink.i("i line", 6);
    sink.w("w line", 6);
    sink.e("e line+garbage", 6);
    sink.e(nullptr, 5);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 5u);
    const char* expected[] = {"kocore: d line", "kocore: i line", "kocore: w line", "kocore: e line",
                              "kocore: "};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].level, std::min(i, 3));
        EXPECT_EQ(lines[i].message, expected[i]);
        EXPECT_NE(lines[i].tag.find("LogCallback::"), std::string::npos) << lines[i].tag;
    }
    const auto written = flushedLines();  // level 0 is below the output level
    ASSERT_EQ(written.size(), 4u);
    EXPECT_NE(written[0].find("\r\nkocore: i line"), std::string::npos);
}

TEST_F(LogHelperFilesTest, LinesFromManyThreadsAllArriveWholeAndInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                if (i % 50 == 0)
                    LogHelper::synclogWithLevel(1, "sync",
                                                "t" + std::to_string(t) + " n" + std::to_string(i));
                else
                    LogHelper::logWithLevelAndMessage(1, "t" + std::to_string(t) + " n" + std::to_string(i));
            }
        });
    for (auto& thread : threads) thread.join();
    const auto lines = flushedLines();
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    int asyncSeen = 0;
    const std::regex shape(R"(\[4242:[^\]]+\]\[[^\]]+\]\[INFO\] (\[sync\]\r\n)?t(\d) n(\d+))");
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        if (match[1].matched) continue;  // synchronous lines may pass queued ones
        const int thread = std::stoi(match[2]);
        const int n = std::stoi(match[3]);
        EXPECT_GT(n, next[thread] - 1) << line;
        next[thread] = n + 1;
        ++asyncSeen;
    }
    EXPECT_EQ(asyncSeen, kThreads * (kPerThread - kPerThread / 50));
}

TEST_F(LogHelperFilesTest, PlatformLinesReachTheLogOnceTheSinkIsInstalled) {
    LogHelper::installPlatformSink();
    ko::PlatformLog::warning("SerialQueue", "sync on its own queue");
    ko::PlatformLog::setSink({});
    ko::PlatformLog::warning("SerialQueue", "to standard error only");
    const auto lines = flushedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[WARNING] [SerialQueue]\r\nsync on its own queue"), std::string::npos)
        << lines[0];
}

// A current file an earlier run left ending inside a record: the first flush
// cuts that record off, and the warning about it reaches the log itself.
TEST_F(LogHelperFilesTest, ATornTailLeftByAnEarlierRunIsCutAndLoggedInTheLog) {
    const std::string earlier =
        kotest::framed(ko::RC4Cipher::RC4EncryteWithNSDataOrign("earlier run", LogHelper::logKey()));
    const std::string torn =
        kotest::framed(ko::RC4Cipher::RC4EncryteWithNSDataOrign("cut short", LogHelper::logKey()));
    kotest::writeBytes(fileOf(5), earlier + torn.substr(0, torn.size() - 2));
    LogHelper::installPlatformSink();
    LogHelper::logWithLevelAndMessage(LogHelper::kInfo, "this run");
    drain();
    LogHelper::flushLog();  // the cut happens here, and the warning is handed back to the logger
    const auto lines = flushedLines();
    ko::PlatformLog::setSink({});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_NE(lines[1].find("[INFO] this run"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("[WARNING] [RollingFileLogger]\r\n" + fileOf(5).string() +
                            ": ends inside a record at byte " + std::to_string(earlier.size())),
              std::string::npos)
        << lines[2];
    EXPECT_NE(lines[2].find("cut its last " + std::to_string(torn.size() - 2) + " bytes off"),
              std::string::npos)
        << lines[2];
}

TEST_F(LogHelperFilesTest, LogcatDescramblesTheLinesTheLoggerWrote) {
    LogHelper::logWithLevel(LogHelper::kInfo, "f:1", "héllo 😀");
    LogHelper::logWithLevelAndMessage(LogHelper::kError, "second");
    const auto lines = flushedLines();
    ASSERT_EQ(lines.size(), 2u);

    const std::string tool = kotest::buildPath("tools/ko-logcat/ko-logcat");
    const auto run = ko::Subprocess::run({tool, "--escape", "--decode", "log", fileOf(5).string()},
                                         std::chrono::seconds(30));
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::string expected;
    for (std::string line : lines) {
        const auto crlf = line.find("\r\n");
        ASSERT_NE(crlf, std::string::npos);
        expected += line.replace(crlf, 2, "\\r\\n") + "\n";
        break;
    }
    expected += lines[1] + "\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_NE(run.output.find("[INFO] [f:1]\\r\\nhéllo 😀"), std::string::npos) << run.output;
}

}  // namespace
