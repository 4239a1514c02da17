#include "Biz/Log/RollingFileLogger.h"
#include "support/TestEnvironment.h"

#include "Biz/Log/LogRecordReader.h"
#include "biz/Log/RollingLogTestSupport.h"
#include "platform/ManualClock.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ko::LogRecordReader;
using ko::ManualClock;
using ko::RollingFileLogger;
using kotest::appendRecord;
using kotest::framed;
using kotest::readBytes;
using kotest::writeBytes;
using namespace std::chrono_literals;

std::vector<std::string> recordsIn(const fs::path& file) {
    const auto result = LogRecordReader::readFile(file);
    EXPECT_TRUE(result.ok()) << file << ": " << result.message;
    return result.records;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class RollingFileLoggerTest : public ::testing::Test {
protected:
    RollingFileLoggerTest()
        : m_root(kotest::freshTestDir()),
          m_clock(std::make_shared<ManualClock>()),
          m_logger([this] { return m_userId.load(); }, m_clock, m_root) {}

    fs::path userFolder(std::int64_t id) const { return m_root / "Log" / std::to_string(id); }
    fs::path userFile(std::int64_t id, int index = 0) const {
        return userFolder(id) / (index == 0 ? "logtrace.log" : "logtrace" + std::to_string(index) + ".log");
    }

    fs::path m_root;
    std::shared_ptr<ManualClock> m_clock;
    std::atomic<std::int64_t> m_userId{0};
    RollingFileLogger m_logger;
};

TEST_F(RollingFileLoggerTest, RecordsWithinTheIntervalStayInMemoryUntilFlushLog) {
    m_userId = 7;
    appendRecord(m_logger, "one");
    m_clock->advance(9s);
    appendRecord(m_logger, "two");
    EXPECT_FALSE(fs::exists(m_root / "Log"));
    EXPECT_EQ(m_logger.cachedByteCount(), framed("one").size() + framed("two").size());

    m_logger.flushLog();
    EXPECT_EQ(readBytes(userFile(7)), framed("one") + framed("two"));
    EXPECT_EQ(m_logger.cachedByteCount(), 0u);
    m_logger.flushLog();  // an empty cache writes nothing
    EXPECT_EQ(readBytes(userFile(7)), framed("one") + framed("two"));
}

TEST_F(RollingFileLoggerTest, ARecordFlushesOnlyStrictlyAfterTheInterval) {
    struct Case {
        ko::Clock::Duration elapsed;
        bool flushes;
    };
    const Case cases[] = {{5s, false}, {10s, false}, {10s + 1ms, true}, {10s + 1ns, true}, {1h, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed.count() << " ns");
        const fs::path root = m_root / std::to_string(c.elapsed.count());
        auto clock = std::make_shared<ManualClock>();
        RollingFileLogger logger([] { return 3; }, clock, root);
        appendRecord(logger, "early");
        clock->advance(c.elapsed);
        appendRecord(logger, "late");
        const fs::path file = root / "Log" / "3" / "logtrace.log";
        if (c.flushes) {
            EXPECT_EQ(readBytes(file), framed("early") + framed("late"));
            EXPECT_EQ(logger.cachedByteCount(), 0u);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

TEST_F(RollingFileLoggerTest, TheIntervalCountsFromTheLastDecisionNotTheLastRecord) {
    m_userId = 7;
    m_clock->advance(11s);
    appendRecord(m_logger, "a");  // decision: flush
    m_clock->advance(6s);
    appendRecord(m_logger, "b");
    m_clock->advance(4s + 1ms);  // 10.001 s after the decision, 4.001 s after "b"
    appendRecord(m_logger, "c");
    EXPECT_EQ(recordsIn(userFile(7)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RollingFileLoggerTest, LinesBeforeSignInLandInTheUsersFolderInOrder) {
    appendRecord(m_logger, "a");
    m_clock->advance(11s);
    appendRecord(m_logger, "b");  // a decision while nobody is signed in: kept, time moves on
    m_userId = 42;
    m_clock->advance(5s);
    appendRecord(m_logger, "c");  // only 5 s after that decision
    EXPECT_FALSE(fs::exists(m_root / "Log"));
    m_clock->advance(5s + 1ms);
    appendRecord(m_logger, "d");

    EXPECT_EQ(recordsIn(userFile(42)), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(fs::exists(userFolder(0)));
}

TEST(RollingFileLoggerPathsTest, FlushLogWithNobodySignedInWritesFolderZeroOfTheDataFolder) {
    RollingFileLogger logger([] { return 0; });
    appendRecord(logger, "before sign-in");
    logger.flushLog();
    const fs::path expected = ko::Paths::appDataDir() / "Log" / "0" / "logtrace.log";
    EXPECT_EQ(logger.unknownUserlogFilePath(), expected);
    EXPECT_EQ(logger.defaultLogFile(), expected);
    EXPECT_EQ(readBytes(expected), framed("before sign-in"));
}

TEST_F(RollingFileLoggerTest, AProcessKeepsTheLastUsersFolderWhenTheIdFallsBackToZero) {
    EXPECT_EQ(m_logger.logFolder(), userFolder(0));
    m_userId = 5;
    EXPECT_EQ(m_logger.logFolder(), userFolder(5));
    m_userId = 0;
    appendRecord(m_logger, "after sign-out");
    m_logger.flushLog();
    EXPECT_EQ(m_logger.lastFolder(), userFolder(5));
    EXPECT_EQ(recordsIn(userFile(5)), std::vector<std::string>{"after sign-out"});
    EXPECT_FALSE(fs::exists(userFolder(0)));
}

TEST_F(RollingFileLoggerTest, FixedPathsLieUnderTheDataFolder) {
    EXPECT_EQ(m_logger.documentsDirectory(), m_root);
    EXPECT_EQ(m_logger.ziplogFolder(), m_root / "zipLog");
    EXPECT_EQ(m_logger.unknownUserlogFilePath(), m_root / "Log" / "0" / "logtrace.log");
    EXPECT_EQ(m_logger.logUpdateFilePath(), m_root / "Log" / "koupdate.txt");
    EXPECT_EQ(m_logger.logDelayStatisticFilePath(), m_root / "Log" / "delayStatistic.log");
}

TEST_F(RollingFileLoggerTest, FileAtIndexNamesTheCurrentFileForZeroAndBelow) {
    m_userId = 9;
    const std::pair<std::int32_t, std::string> cases[] = {
        {0, "logtrace.log"},
        {-1, "logtrace.log"},
        {std::numeric_limits<std::int32_t>::min(), "logtrace.log"},
        {1, "logtrace1.log"},
        {3, "logtrace3.log"},
        {19, "logtrace19.log"},
        {std::numeric_limits<std::int32_t>::max(), "logtrace2147483647.log"},
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ(m_logger.getLogFileAtIndex(index), userFolder(9) / name);
}

TEST_F(RollingFileLoggerTest, TheCurrentFileRollsOnceItHasReachedTheLimit) {
    m_userId = 1;
    m_logger.setOutputFileMaxSize(64);
    const std::string old = framed(std::string(60, 'o'));  // 64 bytes
    writeBytes(userFile(1), old);
    appendRecord(m_logger, "new");
    m_logger.flushLog();
    EXPECT_EQ(readBytes(userFile(1, 1)), old);
    EXPECT_EQ(readBytes(userFile(1)), framed("new"));
    EXPECT_EQ(m_logger.getFileSize(), framed("new").size());
}

TEST_F(RollingFileLoggerTest, AFileJustBelowTheLimitIsWrittenToAndMayEndFarAbove) {
    m_userId = 1;
    m_logger.setOutputFileMaxSize(64);
    const std::string old = framed(std::string(59, 'o'));  // 63 bytes
    writeBytes(userFile(1), old);
    const std::string big(1000, 'b');
    appendRecord(m_logger, big);
    m_logger.flushLog();
    EXPECT_EQ(readBytes(userFile(1)), old + framed(big));
    EXPECT_FALSE(fs::exists(userFile(1, 1)));
}

TEST_F(RollingFileLoggerTest, SuccessiveRollsKeepTheNewestFilesInOrder) {
    m_userId = 1;
    m_logger.setOutputFileMaxSize(1);
    m_logger.setOutputFileMaxCount(3);
    for (int i = 1; i <= 5; ++i) {
        appendRecord(m_logger, "flush" + std::to_string(i));
        m_logger.flushLog();
    }
    EXPECT_EQ(filesIn(userFolder(1)),
              (std::vector<std::string>{"logtrace.log", "logtrace1.log", "logtrace2.log"}));
    EXPECT_EQ(recordsIn(userFile(1)), std::vector<std::string>{"flush5"});
    EXPECT_EQ(recordsIn(userFile(1, 1)), std::vector<std::string>{"flush4"});
    EXPECT_EQ(recordsIn(userFile(1, 2)), std::vector<std::string>{"flush3"});
}

TEST_F(RollingFileLoggerTest, ACountOfOneDeletesTheCurrentFileItself) {
    m_userId = 1;
    m_logger.setOutputFileMaxSize(8);
    m_logger.setOutputFileMaxCount(1);
    writeBytes(userFile(1), framed("oooo"));  // 8 bytes
    appendRecord(m_logger, "fresh");
    m_logger.flushLog();
    EXPECT_EQ(filesIn(userFolder(1)), std::vector<std::string>{"logtrace.log"});
    EXPECT_EQ(readBytes(userFile(1)), framed("fresh"));
}

TEST_F(RollingFileLoggerTest, ACountOfZeroOrLessNeverRolls) {
    const std::int32_t counts[] = {0, -1, std::numeric_limits<std::int32_t>::min()};
    for (std::int64_t user = 1; const std::int32_t count : counts) {
        SCOPED_TRACE(count);
        m_userId = user++;
        m_logger.setOutputFileMaxSize(16);
        m_logger.setOutputFileMaxCount(count);
        std::string expected;
        for (int i = 0; i < 4; ++i) {
            const std::string payload = "record number " + std::to_string(i);
            appendRecord(m_logger, payload);
            m_logger.flushLog();
            expected += framed(payload);
        }
        EXPECT_EQ(filesIn(userFolder(m_userId)), std::vector<std::string>{"logtrace.log"});
        EXPECT_EQ(readBytes(userFile(m_userId)), expected);
    }
}

TEST_F(RollingFileLoggerTest, ALoweredCountLeavesTheOlderFilesUntouched) {
    m_userId = 1;
    for (int i = 0; i < 20; ++i) writeBytes(userFile(1, i), framed("f" + std::to_string(i)));
    m_logger.setOutputFileMaxCount(5);
    m_logger.setOutputFileMaxSize(1);
    appendRecord(m_logger, "new");
    m_logger.flushLog();

    EXPECT_EQ(readBytes(userFile(1)), framed("new"));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(readBytes(userFile(1, i)), framed("f" + std::to_string(i - 1))) << i;
    for (int i = 5; i < 20; ++i) EXPECT_EQ(readBytes(userFile(1, i)), framed("f" + std::to_string(i))) << i;
}

TEST_F(RollingFileLoggerTest, TheDefaultCountKeepsTwentyFiles) {
    m_userId = 1;
    for (int i = 0; i < 20; ++i) writeBytes(userFile(1, i), "f" + std::to_string(i));
    m_logger.rollFiles();
    EXPECT_FALSE(fs::exists(userFile(1)));
    for (int i = 1; i < 20; ++i) EXPECT_EQ(readBytes(userFile(1, i)), "f" + std::to_string(i - 1)) << i;
    EXPECT_FALSE(fs::exists(userFile(1, 20)));
}

TEST_F(RollingFileLoggerTest, AFailedRollStopsAndTheCurrentFileIsWrittenOverTheLimit) {
    m_userId = 1;
    m_logger.setOutputFileMaxSize(4);
    m_logger.setOutputFileMaxCount(3);
    writeBytes(userFile(1, 1), "f1");
    writeBytes(userFile(1), framed(""));                 // 4 bytes, a whole empty record
    fs::create_directories(userFile(1, 2) / "blocker");  // the oldest slot cannot be deleted
    appendRecord(m_logger, "x");
    m_logger.flushLog();
    EXPECT_EQ(readBytes(userFile(1)), framed("") + framed("x"));
    EXPECT_EQ(readBytes(userFile(1, 1)), "f1");
    EXPECT_TRUE(fs::is_directory(userFile(1, 2) / "blocker"));

    fs::remove_all(userFile(1, 2));  // the next write rolls again
    appendRecord(m_logger, "y");
    m_logger.flushLog();
    EXPECT_EQ(readBytes(userFile(1, 2)), "f1");
    EXPECT_EQ(readBytes(userFile(1, 1)), framed("") + framed("x"));
    EXPECT_EQ(readBytes(userFile(1)), framed("y"));
}

TEST_F(RollingFileLoggerTest, AFolderThatCannotBeMadeDropsThatFlushOnly) {
    m_userId = 1;
    writeBytes(userFolder(1), "a file where the folder belongs");
    appendRecord(m_logger, "lost");
    m_logger.flushLog();
    EXPECT_EQ(m_logger.cachedByteCount(), 0u);
    EXPECT_FALSE(m_logger.appendToFileWithData(framed("lost too")));
    EXPECT_FALSE(m_logger.prepareLogFileToWrite());
    EXPECT_EQ(m_logger.getFileSize(), 0u);

    fs::remove(userFolder(1));
    appendRecord(m_logger, "kept");
    m_logger.flushLog();
    EXPECT_EQ(recordsIn(userFile(1)), std::vector<std::string>{"kept"});
}

TEST_F(RollingFileLoggerTest, AWriteCutShortIsTakenBackSoTheFileHoldsWholeRecords) {
    m_userId = 1;
    appendRecord(m_logger, "whole");
    m_logger.flushLog();
    const std::uintmax_t before = fs::file_size(userFile(1));

    // Let the file grow by only 10 more bytes; the write of 200 stops there.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    tight.rlim_cur = before + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool written = m_logger.appendToFileWithData(framed(std::string(200, 'z')));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(fs::file_size(userFile(1)), before);
    appendRecord(m_logger, "after");
    m_logger.flushLog();
    EXPECT_EQ(recordsIn(userFile(1)), (std::vector<std::string>{"whole", "after"}));
}

TEST_F(RollingFileLoggerTest, ACacheLeftAtTheLoginWindowGoesToFolderZeroPastFourMiB) {
    const std::string payload(1020, 'p');  // 1024 bytes a record
    const std::size_t fill = RollingFileLogger::kUnsignedCacheLimit / framed(payload).size();
    for (std::size_t i = 0; i < fill; ++i) appendRecord(m_logger, payload);
    EXPECT_EQ(m_logger.cachedByteCount(), RollingFileLogger::kUnsignedCacheLimit);
    EXPECT_FALSE(fs::exists(m_root / "Log"));  // at the limit, not past it

    appendRecord(m_logger, "the one past");
    EXPECT_EQ(m_logger.cachedByteCount(), 0u);
    const auto records = recordsIn(userFile(0));
    ASSERT_EQ(records.size(), fill + 1);
    EXPECT_EQ(records.back(), "the one past");
}

TEST_F(RollingFileLoggerTest, ASignedInUserKeepsTheTimeRulePastFourMiB) {
    m_userId = 3;
    const std::string payload(1 << 20, 'p');
    for (int i = 0; i < 5; ++i) appendRecord(m_logger, payload);
    EXPECT_GT(m_logger.cachedByteCount(), RollingFileLogger::kUnsignedCacheLimit);
    EXPECT_FALSE(fs::exists(m_root / "Log"));
}

TEST_F(RollingFileLoggerTest, TheCurrentFileIsContinuedAcrossRuns) {
    m_userId = 4;
    appendRecord(m_logger, "first run");
    m_logger.flushLog();
    RollingFileLogger next([] { return 4; }, m_clock, m_root);
    appendRecord(next, "second run");
    next.flushLog();
    EXPECT_EQ(recordsIn(userFile(4)), (std::vector<std::string>{"first run", "second run"}));
}

// Writers on several threads, flushes by time and by hand, and rolls every few
// kilobytes: every file must parse as whole records, and together the files
// hold each thread's records once and in the order that thread appended them.
TEST_F(RollingFileLoggerTest, ConcurrentAppendsAndFlushesLoseAndSplitNothing) {
    m_userId = 11;
    m_logger.setOutputFileMaxSize(4096);
    m_logger.setOutputFileMaxCount(1000);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 4000;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                appendRecord(m_logger,
                             std::to_string(t) + ":" + std::to_string(i) + std::string(i % 37, '.'));
                // Writers flush too, so files roll however the threads are scheduled.
                if (i % 500 == 499) m_logger.flushLog();
            }
        });
    }
    std::thread flusher([this, &done] {
        while (!done) {
            m_logger.flushLog();
            m_clock->advance(3s);
        }
    });
    for (auto& thread : threads) thread.join();
    done = true;
    flusher.join();
    m_logger.flushLog();

    std::vector<int> next(kThreads, 0);
    const auto names = filesIn(userFolder(11));
    ASSERT_GT(names.size(), 2u);
    for (int index = static_cast<int>(names.size()) - 1; index >= 0; --index) {  // oldest first
        const auto result = LogRecordReader::readFile(userFile(11, index));
        ASSERT_TRUE(result.ok()) << index << ": " << result.message;
        for (const std::string& record : result.records) {
            const int t = std::stoi(record.substr(0, record.find(':')));
            const int i = std::stoi(record.substr(record.find(':') + 1));
            ASSERT_EQ(i, next.at(t)) << "thread " << t << " in file " << index;
            ++next[t];
        }
    }
    EXPECT_EQ(next, std::vector<int>(kThreads, kPerThread));
}

// ---- the record reader tool over files the logger wrote

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun runLogcat(const std::string& arguments) {
    const fs::path errFile = kotest::dataRoot() / "ko-logcat.err";
    const std::string command =
        kotest::buildPath("tools/ko-logcat/ko-logcat") + " " + arguments + " 2>'" + errFile.string() + "'";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readBytes(errFile);
    return run;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

TEST(RollingFileLoggerE2E, LogcatPrintsTheRecordsTheLoggerWrote) {
    const fs::path root = kotest::freshTestDir();
    RollingFileLogger logger([] { return 77; }, std::make_shared<ManualClock>(), root);
    const std::vector<std::string> payloads = {"[1:main][2024][INFO] [f:1]\r\nhello", "", "tab\there",
                                               std::string("\x01\\ctl", 5)};
    for (const std::string& payload : payloads) appendRecord(logger, payload);
    logger.flushLog();
    const fs::path file = logger.defaultLogFile();

    const ToolRun raw = runLogcat(quoted(file));
    EXPECT_EQ(raw.status, 0) << raw.err;
    std::string expected;
    for (const std::string& payload : payloads) expected += payload + "\n";
    EXPECT_EQ(raw.out, expected);

    const ToolRun escaped = runLogcat("--escape --decode raw " + quoted(file));
    EXPECT_EQ(escaped.status, 0) << escaped.err;
    EXPECT_EQ(escaped.out, "[1:main][2024][INFO] [f:1]\\r\\nhello\n\ntab\\there\n\\x01\\\\ctl\n");

    // A file cut inside its last record: the records before it, the reason, status 1.
    const fs::path cut = root / "cut.log";
    const std::string bytes = readBytes(file);
    writeBytes(cut, bytes.substr(0, bytes.size() - 2));
    const ToolRun truncated = runLogcat(quoted(cut));
    EXPECT_EQ(truncated.status, 1);
    EXPECT_EQ(truncated.out, payloads[0] + "\n\n" + payloads[2] + "\n");
    EXPECT_NE(truncated.err.find("record 3 at byte"), std::string::npos) << truncated.err;

    EXPECT_EQ(runLogcat(quoted(root / "absent.log")).status, 1);
    EXPECT_EQ(runLogcat("--decode nonsense " + quoted(file)).status, 2);
    EXPECT_EQ(runLogcat("").status, 2);
}

}  // namespace
