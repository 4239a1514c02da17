// The core's log file after a process died in the middle of writing it: a
// restart must lose nothing but the line that was being written, whether the
// file was cut by hand or the writer was killed at random points many times.
#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"
#include "util/KoCoreLogReader.h"

#include "core/KoCoreLogTestSupport.h"
#include "support/KillRestartKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kocore::KoCoreLogReader;

constexpr const char* kLogMarker = "{kocore} ";

// The message of a line: what follows the head.
std::string messageOf(const std::string& line) {
    const std::size_t at = line.find(kLogMarker);
    return at == std::string::npos ? std::string() : line.substr(at + std::strlen(kLogMarker));
}

struct CoreTornTailCase {
    const char* name;
    // Bytes cut off the end, from the sizes of the line's first and second
    // (last) record, length bytes included.
    std::size_t (*cut)(std::size_t first, std::size_t second);
    bool readerSeesCut;    // the reader reports a record cut short
    bool keepsFirstPiece;  // the cut line reads as far as its first record
};

TEST(KoCoreLogFileTornTailTest, AReopenAfterATornTailLosesOnlyTheTornLine) {
    kotest::useFixedUtcClock();
    const std::string longLine(300, 'l');  // with its head, a line of two records
    const CoreTornTailCase cases[] = {
        {"inside the last record's text", [](std::size_t, std::size_t) -> std::size_t { return 2; }, true,
         true},
        {"right after the last record's length", [](std::size_t, std::size_t second) { return second - 4; },
         true, true},
        {"inside the last record's length", [](std::size_t, std::size_t second) { return second - 2; }, true,
         true},
        {"exactly between the records of a line", [](std::size_t, std::size_t second) { return second; },
         false, true},
        {"inside the first record of a line", [](std::size_t, std::size_t second) { return second + 10; },
         true, false},
        {"exactly on a line boundary", [](std::size_t first, std::size_t second) { return first + second; },
         false, false},
    };
    for (const CoreTornTailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "torn " + std::to_string(&c - cases);
        fs::remove_all(kotest::dataRoot() / name);  // empty in every repetition
        const fs::path dir = kotest::freshLogDir(name);
        ASSERT_TRUE(kocore::OpenKoCoreLogFile(dir.c_str(), 0, "first run"));
        for (const std::string& message : {std::string("one"), std::string("two"), longLine})
            kocore::Write2file(kocore::kLogTagError, message.data(), 0, static_cast<int>(message.size()));
        kocore::CloseKoCoreLogFile();
        const fs::path torn = kotest::logFilesIn(dir).at(0);
        const auto records = kotest::recordsOf(kotest::readBytes(torn));
        ASSERT_GE(records.size(), 2u);
        const std::size_t second = 4 + records.back().size();
        const std::size_t first = 4 + records[records.size() - 2].size();
        ASSERT_EQ(first, 4u + 512u);
        const std::size_t cut = c.cut(first, second);
        fs::resize_file(torn, fs::file_size(torn) - cut);

        ASSERT_TRUE(kocore::OpenKoCoreLogFile(dir.c_str(), 0, "second run"));
        for (const std::string message : {"three", "four"})
            kocore::Write2file(kocore::kLogTagError, message.data(), 0, static_cast<int>(message.size()));
        kocore::CloseKoCoreLogFile();

        const auto files = kotest::logFilesIn(dir);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0], torn);
        const auto before = KoCoreLogReader::readFile(files[0]);
        EXPECT_EQ(before.error, c.readerSeesCut ? KoCoreLogReader::kTruncatedRecord : KoCoreLogReader::kOk)
            << before.message;
        std::vector<std::string> kept;
        for (std::size_t i = 1; i < before.lines.size(); ++i) kept.push_back(messageOf(before.lines[i]));
        ASSERT_EQ(kept.size(), c.keepsFirstPiece ? 3u : 2u) << ::testing::PrintToString(kept);
        EXPECT_EQ(kept[0], "one");
        EXPECT_EQ(kept[1], "two");
        if (c.keepsFirstPiece) {
            EXPECT_LT(kept[2].size(), longLine.size());
            EXPECT_EQ(kept[2], longLine.substr(0, kept[2].size()));
            EXPECT_EQ(before.lines.back().size(), 255u);  // 256 bytes, less the leading line feed
        }

        const auto after = KoCoreLogReader::readFile(files[1]);
        EXPECT_TRUE(after.ok()) << after.message;
        std::vector<std::string> written;
        for (const std::string& line : after.lines) written.push_back(messageOf(line));
        EXPECT_EQ(written, (std::vector<std::string>{"second run", "three", "four"}));
    }
    kocore::SetKoCoreLogClock(nullptr);
}

// ---- a writer process killed at random points, many times

unsigned coreKillTestSeed() {
    if (const char* fixed = std::getenv("KO_KILL_TEST_SEED")) return static_cast<unsigned>(std::stoul(fixed));
    return std::random_device{}();
}

// Checks the files one run added, in name order, and moves `next` past the
// records they hold whole. Files are never written again once their process
// has ended, so each is read once. Every file must parse whole but the run's
// last, which may end in the line the kill cut.
void checkRunFiles(const std::vector<fs::path>& files, long long& next) {
    for (std::size_t f = 0; f < files.size(); ++f) {
        const bool newest = f + 1 == files.size();
        const auto result = KoCoreLogReader::readFile(files[f]);
        if (!result.ok()) {
            EXPECT_TRUE(newest && result.error == KoCoreLogReader::kTruncatedRecord)
                << files[f] << ": " << result.message;
        }
        for (std::size_t i = 0; i < result.lines.size(); ++i) {
            const std::string& line = result.lines[i];
            const std::string message = messageOf(line);
            if (message == kotest::killTestRecord(next)) {
                ++next;
                continue;
            }
            if (i == 0 && message == "log writer child") continue;
            const bool last = newest && i + 1 == result.lines.size();
            const bool cutShort = line.find(kLogMarker) == std::string::npos ||
                                  kotest::killTestRecord(next).rfind(message, 0) == 0 ||
                                  std::string("log writer child").rfind(message, 0) == 0;
            EXPECT_TRUE(last && cutShort) << files[f] << " line " << i << ": \"" << line.substr(0, 80)
                                          << "\" where record " << next << " was due";
            if (!(last && cutShort)) return;
        }
    }
}

TEST(KoCoreLogFileKillE2E, EveryWrittenLineSurvivesRepeatedKillsAndTheWriterGoesOn) {
    const unsigned seed = coreKillTestSeed();
    std::cout << "kill test seed " << seed << " (KO_KILL_TEST_SEED repeats it)\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    fs::remove_all(kotest::dataRoot() / "kill test");  // empty in every repetition
    const fs::path dir = kotest::freshLogDir("kill test");
    const std::string child = kotest::buildPath("tests/ko-corelog-child");
    const fs::path errFile = kotest::dataRoot() / "corelog-child.err";
    const auto started = std::chrono::steady_clock::now();

    constexpr int kKills = 300;
    int sigkills = 0, sizeKills = 0, tornFiles = 0;
    long long next = 0;
    std::vector<fs::path> seen;
    auto runAndCheck = [&](std::vector<std::string> argv, long long killAt) {
        const kotest::WriterChildEnd end = kotest::runWriterChild(argv, errFile, killAt);
        EXPECT_TRUE(end.startError.empty()) << end.startError;
        std::vector<fs::path> files = kotest::logFilesIn(dir);
        // Every file this run opened sorts after every earlier one.
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (i >= files.size() || files[i] != seen[i]) {
                ADD_FAILURE() << "the files of a later run sort among the earlier ones at " << seen[i];
                return end;
            }
        const std::vector<fs::path> added(files.begin() + static_cast<std::ptrdiff_t>(seen.size()),
                                          files.end());
        checkRunFiles(added, next);
        if (!added.empty() && !KoCoreLogReader::readFile(added.back()).ok()) ++tornFiles;
        seen = files;
        EXPECT_GT(next, end.lastReported) << "a reported line is missing";
        return end;
    };
    for (int run = 0; run < kKills && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::string> argv = {child, dir.string(), std::to_string(next)};
        // Half the runs also get a file size limit, which cuts a write at that byte.
        if (random() % 2 == 0) argv.insert(argv.end(), {"--fsize", std::to_string(1 + random() % 12000)});
        const long long killAt = next + static_cast<long long>(random() % 40);
        const kotest::WriterChildEnd end = runAndCheck(argv, killAt);
        ASSERT_NE(end.signal, 0) << "exited with " << end.exitStatus << ": " << kotest::readBytes(errFile);
        if (end.signal == SIGKILL) ++sigkills;
        if (end.signal == SIGXFSZ) ++sizeKills;
    }
    if (HasFailure()) return;

    // A last run that ends by itself goes on from the last whole line.
    const long long before = next;
    const kotest::WriterChildEnd last =
        runAndCheck({child, dir.string(), std::to_string(next), "--count", "25"}, -1);
    EXPECT_EQ(last.exitStatus, 0) << kotest::readBytes(errFile);
    EXPECT_EQ(next, before + 25);
    EXPECT_TRUE(KoCoreLogReader::readFile(seen.back()).ok());

    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "kills " << kKills << " (SIGKILL " << sigkills << ", size limit " << sizeKills
              << "), torn files " << tornFiles << ", files " << seen.size() << ", lines " << next << ", "
              << elapsed.count() << " ms\n";
    EXPECT_GT(tornFiles, 0) << "no kill landed inside a write";
}

}  // namespace
