#include "support/TestEnvironment.h"
#include "util/KoCoreLogReader.h"

#include "util/Cipher.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

#include "core/KoCoreLogTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

using namespace kocore;

// A record as the writer makes it: length, then the hexadecimal text.
std::string record(const std::string& hex) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((hex.size() >> (8 * i)) & 0xFF);
    return bytes + hex;
}

std::string encrypted(const std::string& piece) {
    char out[cipher::kMaxHexOut + 1];
    cipher::aesEncrypt(piece.data(), static_cast<int>(piece.size()), out, sizeof out);
    return out;
}

// The records of text cut into 256-byte pieces, as Encode_fwrite writes them.
std::string recordsFor(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); at += 256) bytes += record(encrypted(text.substr(at, 256)));
    return bytes;
}

std::string headed(const std::string& message) {
    return "\n2019-01-02 03:04:05.678 64 [1f] {kocore} " + message;
}

TEST(KoCoreLogReaderTest, JoinsPiecesIntoLinesAtEveryLengthAroundPieceBoundaries) {
    // Head plus message: whole lines of 240, 255, 256, 257, 496, 512 ... bytes.
    const std::size_t head = headed("").size();
    std::vector<std::string> messages;
    for (std::size_t total : {43, 239, 240, 241, 255, 256, 257, 496, 511, 512, 513, 768, 2088}) {
        messages.push_back(std::string(total - head, 'a' + static_cast<char>(total % 26)));
        messages.push_back("short one after it");
    }
    std::string file;
    for (const std::string& message : messages) file += recordsFor(headed(message));
    const auto result = KoCoreLogReader::read(file);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(result.lines.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(result.lines[i], headed(messages[i]).substr(1)) << i;
}

TEST(KoCoreLogReaderTest, ALineOfWholePiecesEndsAtTheNextHeadOrTheEnd) {
    const std::string exact = headed(std::string(512 - headed("").size(), 'x'));
    ASSERT_EQ(exact.size(), 512u);
    const auto result =
        KoCoreLogReader::read(recordsFor(exact) + recordsFor(exact) + recordsFor(headed("tail")));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.lines,
              (std::vector<std::string>{exact.substr(1), exact.substr(1), headed("tail").substr(1)}));
}

TEST(KoCoreLogReaderTest, EmptyRecordsAreSkipped) {
    const auto result = KoCoreLogReader::read(record("") + recordsFor(headed("kept")) + record(""));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.lines, std::vector<std::string>{headed("kept").substr(1)});
    EXPECT_EQ(result.skippedRecords, 2u);
}

TEST(KoCoreLogReaderTest, BadRecordsStopTheReadButKeepTheLinesBeforeThem) {
    const std::string good = recordsFor(headed("first")) + recordsFor(headed("second"));
    const std::string longLine = recordsFor(headed(std::string(400, 'l')));
    std::string badPadding = encrypted("twenty bytes of text");
    badPadding[31] = badPadding[31] == '0' ? '1' : '0';  // flips the padding's last byte
    std::string capitals = encrypted("abc");
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string name;
        std::string tail;
        int error;
        std::size_t lines;  // lines returned, the interrupted one included
        bool last = false;  // the bad bytes end the data
    };
    const Case cases[] = {
        {"cut in the length", std::string("\x20\x00", 2), KoCoreLogReader::kTruncatedRecord, 2, true},
        {"cut in the text", record(encrypted("abc")).substr(0, 20), KoCoreLogReader::kTruncatedRecord, 2,
         true},
        {"cut inside a line", longLine.substr(0, longLine.size() - 10), KoCoreLogReader::kTruncatedRecord, 3,
         true},
        {"too long", record(std::string(544, 'a')), KoCoreLogReader::kRecordTooLong, 2},
        {"capitals", record(capitals), KoCoreLogReader::kNotHex, 2},
        {"not hex", record(std::string(32, 'g')), KoCoreLogReader::kNotHex, 2},
        {"part of a block", record(encrypted("abc").substr(0, 30)), KoCoreLogReader::kNotWholeBlocks, 2},
        {"bad padding", record(badPadding), KoCoreLogReader::kBadPadding, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            KoCoreLogReader::read(good + c.tail + (c.last ? "" : recordsFor(headed("never reached"))));
        EXPECT_EQ(result.error, c.error) << result.message;
        ASSERT_EQ(result.lines.size(), c.lines);
        EXPECT_EQ(result.lines[0], headed("first").substr(1));
        EXPECT_EQ(result.lines[1], headed("second").substr(1));
        const std::size_t badAt = good.size() + (c.name == "cut inside a line" ? 516 : 0);
        EXPECT_EQ(result.offset, badAt);
        EXPECT_NE(result.message.find("at byte " + std::to_string(badAt)), std::string::npos)
            << result.message;
    }
}

TEST(KoCoreLogReaderTest, MissingFileIsReported) {
    const auto result = KoCoreLogReader::readFile(kotest::dataRoot() / "absent.log");
    EXPECT_EQ(result.error, KoCoreLogReader::kUnreadableFile);
    EXPECT_TRUE(result.lines.empty());
}

// Runs a command and returns its exit status, standard output and error.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun runTool(const std::string& arguments) {
    const auto errFile = kotest::dataRoot() / "logcat.err";
    const std::string command =
        kotest::buildPath("tools/kocore-logcat/kocore-logcat") + " " + arguments + " 2>" + errFile.string();
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}, {}};
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = kotest::readBytes(errFile);
    return run;
}

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

TEST(KoCoreLogReaderE2E, LogcatPrintsTheLinesTheLoggerWrote) {
    const auto dir = kotest::freshLogDir("logcat");
    EnableKoCoreLog(1);
    kocoreChangeLogLevel(1);
    ASSERT_TRUE(OpenKoCoreLogFile(dir.c_str(), 0, "core 1.0"));
    const std::vector<std::string> messages = {"plain", std::string(600, 'w'), "multi\nline", "after"};
    for (const std::string& message : messages) PrintLogI("\n%s", message.c_str());
    const auto file = kotest::logFilesIn(dir).at(0);

    const ToolRun run = runTool(quoted(file));
    EXPECT_EQ(run.status, 0) << run.err;
    const auto read = KoCoreLogReader::readFile(file);
    ASSERT_TRUE(read.ok());
    std::string expected;
    for (const std::string& line : read.lines) expected += line + "\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.out.find("{kocore} core 1.0\n"), std::string::npos);
    for (const std::string& message : messages)
        EXPECT_NE(run.out.find("{kocore} " + message + "\n"), std::string::npos);

    // A file cut short: the lines before the cut, the reason, status 1.
    const auto cut = dir / "cut.log";
    const std::string bytes = kotest::readBytes(file);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 5);
    const ToolRun broken = runTool(quoted(cut));
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("cut after"), std::string::npos) << broken.err;
    EXPECT_NE(broken.out.find("{kocore} multi\nline\n"), std::string::npos);

    EXPECT_EQ(runTool("").status, 2);
}

}  // namespace
