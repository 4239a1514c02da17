// A current file that ends inside a record, as a process killed in a write or
// a full disk leaves it: the next writer must mend it before appending, and a
// writer killed at random points, again and again, must lose nothing but the
// record it was writing.
#include "Biz/Log/LogRecordReader.h"
#include "Biz/Log/RollingFileLogger.h"
#include "biz/Log/RollingLogTestSupport.h"
#include "platform/ManualClock.h"
#include "support/KillRestartKit.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ko::LogRecordReader;
using ko::RollingFileLogger;
using kotest::appendRecord;
using kotest::framed;
using kotest::readBytes;
using kotest::writeBytes;

std::vector<std::string> mendedRecordsIn(const fs::path& file) {
    const auto result = LogRecordReader::readFile(file);
    EXPECT_TRUE(result.ok()) << file << ": " << result.message;
    return result.records;
}

std::vector<kotest::LogCapture::Line> mendNotices(const kotest::LogCapture& capture) {
    std::vector<kotest::LogCapture::Line> found;
    for (const auto& line : capture.lines())
        if (line.tag == "RollingFileLogger") found.push_back(line);
    return found;
}

fs::path tornTailUserFile(const fs::path& root, int index = 0) {
    const fs::path folder = root / "Log" / "5";
    return folder / (index == 0 ? std::string("logtrace.log") : "logtrace" + std::to_string(index) + ".log");
}

struct TornTailCase {
    const char* name;
    std::size_t bytesCut;  // cut off the end of a file holding "first", "second", "third"
    std::vector<std::string> kept;
    const char* notice;  // what the warning says; empty when nothing needs mending
};

// "third" is 9 bytes framed: 4 length bytes, then 5 payload bytes.
const TornTailCase kTornTailCases[] = {
    {"inside the last payload", 2, {"first", "second"}, "cut its last 7 bytes off"},
    {"one byte into the last payload", 4, {"first", "second"}, "its length and 1 of 5 payload bytes"},
    {"right after the last length", 5, {"first", "second"}, "its length and 0 of 5 payload bytes"},
    {"inside the last length", 7, {"first", "second"}, "2 of its 4 length bytes"},
    {"exactly on a boundary", 9, {"first", "second"}, ""},
    {"inside the first length", 25, {}, "3 of its 4 length bytes"},
};

TEST(RollingFileLoggerTornTailTest, ARestartCutsOnlyTheTornRecordAndKeepsEveryLaterOne) {
    for (const TornTailCase& c : kTornTailCases) {
        SCOPED_TRACE(c.name);
        const fs::path root = kotest::freshTestDir() / std::to_string(&c - kTornTailCases);
        {
            RollingFileLogger first([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
            for (const char* payload : {"first", "second", "third"}) appendRecord(first, payload);
            first.flushLog();
        }
        const fs::path file = tornTailUserFile(root);
        const std::string bytes = readBytes(file);
        ASSERT_EQ(bytes.size(), 9u + 10u + 9u);
        writeBytes(file, bytes.substr(0, bytes.size() - c.bytesCut));

        kotest::LogCapture capture;
        RollingFileLogger next([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
        appendRecord(next, "after restart");
        next.flushLog();
        appendRecord(next, "and later");
        next.flushLog();

        std::vector<std::string> expected = c.kept;
        expected.insert(expected.end(), {"after restart", "and later"});
        EXPECT_EQ(mendedRecordsIn(file), expected);
        const auto notices = mendNotices(capture);
        if (*c.notice == '\0') {
            EXPECT_TRUE(notices.empty());
        } else {
            ASSERT_EQ(notices.size(), 1u);  // one line, on the first write only
            EXPECT_EQ(notices[0].level, ko::PlatformLog::kWarning);
            EXPECT_NE(notices[0].message.find(c.notice), std::string::npos) << notices[0].message;
            EXPECT_NE(notices[0].message.find(file.string()), std::string::npos) << notices[0].message;
        }
    }
}

TEST(RollingFileLoggerTornTailTest, ATornFileOverTheLimitIsMendedBeforeItRolls) {
    const fs::path root = kotest::freshTestDir();
    const fs::path file = tornTailUserFile(root);
    writeBytes(file, framed(std::string(100, 'x')) + framed("torn").substr(0, 6));
    RollingFileLogger logger([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
    logger.setOutputFileMaxSize(50);
    appendRecord(logger, "new file");
    logger.flushLog();
    EXPECT_EQ(mendedRecordsIn(tornTailUserFile(root, 1)), std::vector<std::string>{std::string(100, 'x')});
    EXPECT_EQ(mendedRecordsIn(file), std::vector<std::string>{"new file"});
}

// A file that ends inside a record longer than any write of ours is damage
// (or another file): its bytes are kept in a rolled file; only where nothing
// can be rolled is it cut, so the later records read.
TEST(RollingFileLoggerTornTailTest, ADamagedFileIsRolledAsideWhole) {
    const fs::path root = kotest::freshTestDir();
    const fs::path file = tornTailUserFile(root);
    const auto tooLong = RollingFileLogger::encodeLength(RollingFileLogger::kMaxTornRecordBytes - 3);
    const std::string damaged = framed("whole") + std::string(tooLong.data(), tooLong.size()) + "ddd";
    writeBytes(file, damaged);

    kotest::LogCapture capture;
    RollingFileLogger logger([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
    appendRecord(logger, "after damage");
    logger.flushLog();
    EXPECT_EQ(readBytes(tornTailUserFile(root, 1)), damaged);
    EXPECT_EQ(mendedRecordsIn(file), std::vector<std::string>{"after damage"});
    const auto notices = mendNotices(capture);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].message.find("rolled whole"), std::string::npos) << notices[0].message;

    // A record one byte shorter is believed torn, and cut.
    const auto longest = RollingFileLogger::encodeLength(RollingFileLogger::kMaxTornRecordBytes - 4);
    writeBytes(file, framed("whole") + std::string(longest.data(), longest.size()) + "ddd");
    RollingFileLogger cutting([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
    appendRecord(cutting, "after a tear");
    cutting.flushLog();
    EXPECT_EQ(mendedRecordsIn(file), (std::vector<std::string>{"whole", "after a tear"}));

    // With a count of 0 nothing rolls: the tail goes, the records stay readable.
    writeBytes(file, damaged);
    RollingFileLogger unrolled([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
    unrolled.setOutputFileMaxCount(0);
    appendRecord(unrolled, "after damage");
    unrolled.flushLog();
    EXPECT_EQ(mendedRecordsIn(file), (std::vector<std::string>{"whole", "after damage"}));
}

// ---- the record reader tool over a file mended after a restart

int runLogcatOn(const fs::path& file, std::string& out) {
    const std::string command = kotest::buildPath("tools/ko-logcat/ko-logcat") + " '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RollingFileLoggerTornTailE2E, LogcatReadsEveryRecordWrittenAfterATornTail) {
    const fs::path root = kotest::freshTestDir();
    {
        RollingFileLogger first([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
        for (const char* payload : {"one", "two", "torn"}) appendRecord(first, payload);
        first.flushLog();
    }
    const fs::path file = tornTailUserFile(root);
    const std::string bytes = readBytes(file);
    writeBytes(file, bytes.substr(0, bytes.size() - 2));
    RollingFileLogger next([] { return 5; }, std::make_shared<ko::ManualClock>(), root);
    for (const char* payload : {"three", "four"}) appendRecord(next, payload);
    next.flushLog();

    std::string out;
    EXPECT_EQ(runLogcatOn(file, out), 0);
    EXPECT_EQ(out, "one\ntwo\nthree\nfour\n");
}

// ---- a writer process killed at random points, many times

unsigned killTestSeed() {
    if (const char* fixed = std::getenv("KO_KILL_TEST_SEED")) return static_cast<unsigned>(std::stoul(fixed));
    return std::random_device{}();
}

// The records of every file, oldest file first. Every file must be whole but
// the current one, which may end in the record a kill cut (`allowTornCurrent`).
// A kill inside a roll leaves a gap in the numbers (the files above it were
// moved, those below not yet), so the files are found by listing the folder.
struct RollingReadBack {
    long long next = 0;  // the number after the last whole record
    bool tornCurrent = false;
};

RollingReadBack readBackRollingFiles(const fs::path& folder, bool allowTornCurrent) {
    RollingReadBack back;
    std::vector<std::pair<int, fs::path>> files;  // index, path
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "logtrace.log") {
            files.emplace_back(0, entry.path());
        } else if (name.rfind("logtrace", 0) == 0 && name.size() > 12 && name.ends_with(".log")) {
            files.emplace_back(std::stoi(name.substr(8, name.size() - 12)), entry.path());
        }
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [index, file] : files) {
        const auto result = LogRecordReader::readFile(file);
        if (!result.ok()) {
            EXPECT_TRUE(index == 0 && allowTornCurrent) << file << ": " << result.message;
            back.tornCurrent = true;
        }
        for (const std::string& record : result.records) {
            if (record != kotest::killTestRecord(back.next)) {
                ADD_FAILURE() << file << ": record " << kotest::killTestNumber(record) << " where "
                              << back.next << " was due";
                return back;
            }
            ++back.next;
        }
    }
    return back;
}

TEST(RollingFileLoggerKillE2E, EveryFlushedRecordSurvivesRepeatedKillsAndTheWriterGoesOn) {
    const unsigned seed = killTestSeed();
    std::cout << "kill test seed " << seed << " (KO_KILL_TEST_SEED repeats it)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const fs::path root = kotest::freshTestDir();
    const fs::path folder = root / "Log" / "1";
    const std::string child = kotest::buildPath("tests/ko-rollinglog-child");
    const fs::path errFile = root / "child.err";
    const auto started = std::chrono::steady_clock::now();

    constexpr int kKills = 150;
    int sigkills = 0, sizeKills = 0, tornTails = 0, notices = 0;
    long long next = 0;
    bool torn = false;
    for (int run = 0; run < kKills; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::string> argv = {child, root.string(), std::to_string(next)};
        // Half the runs also get a file size limit a little past the current
        // file's end, which cuts a write at that byte.
        if (random() % 2 == 0) {
            std::error_code ec;
            const auto size = fs::file_size(folder / "logtrace.log", ec);
            argv.insert(argv.end(), {"--fsize", std::to_string((ec ? 0 : size) + 1 + random() % 3000)});
        }
        const long long killAt = next + static_cast<long long>(random() % 40);
        const kotest::WriterChildEnd end = kotest::runWriterChild(argv, errFile, killAt);
        ASSERT_TRUE(end.startError.empty()) << end.startError;
        ASSERT_NE(end.signal, 0) << "exited with " << end.exitStatus;
        if (end.signal == SIGKILL) ++sigkills;
        if (end.signal == SIGXFSZ) ++sizeKills;
        // A run that reported a batch got past its first write, so it mended
        // the tear its predecessor left and said so, once.
        EXPECT_EQ(end.notes.size(), torn && end.lastReported >= 0 ? 1u : 0u)
            << ::testing::PrintToString(end.notes);
        for (const std::string& note : end.notes) {
            EXPECT_NE(note.find("ends inside a record"), std::string::npos) << note;
            ++notices;
        }

        const RollingReadBack back = readBackRollingFiles(folder, true);
        if (HasFailure()) return;
        ASSERT_GT(back.next, end.lastReported) << "a reported record is missing";
        if (back.tornCurrent) ++tornTails;
        torn = back.tornCurrent || (torn && end.lastReported < 0);
        next = back.next;
    }

    // A last run that ends by itself: every file whole, every record there once.
    const kotest::WriterChildEnd last =
        kotest::runWriterChild({child, root.string(), std::to_string(next), "--count", "25"}, errFile, -1);
    EXPECT_EQ(last.exitStatus, 0) << readBytes(errFile);
    EXPECT_EQ(last.notes.size(), torn ? 1u : 0u);
    const RollingReadBack back = readBackRollingFiles(folder, false);
    EXPECT_EQ(back.next, next + 25);
    EXPECT_FALSE(back.tornCurrent);

    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "kills " << kKills << " (SIGKILL " << sigkills << ", size limit " << sizeKills
              << "), torn tails " << tornTails << ", mended " << notices << ", records " << back.next << ", "
              << elapsed.count() << " ms\n";
    EXPECT_GT(tornTails, 0) << "no kill landed inside a write";
}

}  // namespace
