#include "util/KoCoreLogFile.h"

#include "util/Cipher.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreLogReader.h"

#include "core/KoCoreLogTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace kocore;

std::string pidText() {
    char pid[16];
    std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(getpid()));
    return pid;
}

std::string decryptRecord(const std::string& hex) {
    char out[512];
    const int n = cipher::aesDecrypt(hex.data(), static_cast<int>(hex.size()), out, sizeof out);
    return n > 0 ? std::string(out, static_cast<std::size_t>(n)) : "#" + std::to_string(n);
}

class KoCoreLogFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = kotest::freshLogDir("logs"); }
    void TearDown() override {
        SetKoCoreLogClock(nullptr);
        EnableKoCoreLog(0);
    }
    // Opens a file with an empty first line and returns the records after it.
    std::vector<std::string> recordsAfterFirstLine() {
        const auto records = kotest::recordsOf(kotest::readBytes(kotest::logFilesIn(m_dir).at(0)));
        return {records.begin() + 1, records.end()};
    }
    std::filesystem::path m_dir;
};

TEST_F(KoCoreLogFileTest, HeadCarriesLocalTimeTagAndProcess) {
    kotest::useFixedUtcClock();
    char head[kLogHeadSize];
    const int length = GetLogHead(head, 48);
    EXPECT_EQ(std::string(head, static_cast<std::size_t>(length)),
              "\n2019-01-02 03:04:05.678 48 [" + pidText() + "] {kocore} ");
    EXPECT_LE(GetLogHead(head, -2147483647 - 1), kLogHeadSize - 1);
}

TEST_F(KoCoreLogFileTest, FileNameAddsOneSeparatorAndTheTimeWithMilliseconds) {
    kotest::useFixedUtcClock();
    struct Case {
        std::string dir;
        std::string name;  // empty: no name
    };
    const std::string longDir(1024 - 29, 'd');  // with "/kocore_....log" exactly 1,024 characters
    const Case cases[] = {
        {"/var/log", "/var/log/kocore_20190102030405678.log"},
        {"/var/log/", "/var/log/kocore_20190102030405678.log"},
        {"C:\\logs\\", "C:\\logs\\kocore_20190102030405678.log"},
        {"", ""},
        {longDir, ""},
        {longDir.substr(1), longDir.substr(1) + "/kocore_20190102030405678.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.substr(0, 20));
        char name[kLogFileNameSize] = "untouched";
        const bool made = GetKocoreLogFileName(c.dir.c_str(), name);
        EXPECT_EQ(made, !c.name.empty());
        EXPECT_EQ(std::string(name), made ? c.name : "untouched");
    }
    char name[kLogFileNameSize];
    EXPECT_FALSE(GetKocoreLogFileName(nullptr, name));
}

TEST_F(KoCoreLogFileTest, LinesAreCutInto256BytePiecesEachItsOwnRecord) {
    struct Case {
        int length;
        std::vector<std::size_t> hexLengths;
    };
    const Case cases[] = {
        {300, {512, 96}},  // 256 without its padding block, then 44 bytes + 4 of padding
        {256, {512}},     {255, {512}},      {240, {512}}, {239, {480}},
        {257, {512, 32}}, {512, {512, 512}}, {15, {32}},   {16, {64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 1 << 20, ""));
        std::string line;
        for (int i = 0; i < c.length; ++i) line += static_cast<char>('a' + i % 26);
        Encode_fwrite(line.data(), c.length);
        const auto records = kotest::recordsOf(kotest::readBytes(kotest::logFilesIn(m_dir).back()));
        std::vector<std::size_t> lengths;
        for (std::size_t i = 1; i < records.size(); ++i) lengths.push_back(records[i].size());
        EXPECT_EQ(lengths, c.hexLengths);
        // A short piece decrypts on its own, padding and all.
        if (c.length % 256 != 0) {
            EXPECT_EQ(decryptRecord(records.back()),
                      line.substr(static_cast<std::size_t>(c.length / 256 * 256)));
        }
    }
}

TEST_F(KoCoreLogFileTest, PiecesEndAtTheirFirstZeroByte) {
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 1 << 20, ""));
    std::string line(300, 'z');
    line[10] = '\0';
    line[270] = '\0';
    Encode_fwrite(line.data(), 300);
    const auto records = recordsAfterFirstLine();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(decryptRecord(records[0]), std::string(10, 'z'));
    EXPECT_EQ(decryptRecord(records[1]), std::string(14, 'z'));
}

TEST_F(KoCoreLogFileTest, NothingIsWrittenWithoutAFile) {
    EXPECT_EQ(Write2file(64, "text", 0, 4), kLogNoFile);
    Encode_fwrite("text", 4);
    EXPECT_TRUE(kotest::logFilesIn(m_dir).empty());
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 1 << 20, ""));
    EXPECT_EQ(Write2file(64, nullptr, 0, 4), kLogBadArgument);
    EXPECT_EQ(Write2file(64, "text", 2, 2), kLogWritten);
    const auto read = KoCoreLogReader::readFile(kotest::logFilesIn(m_dir).at(0));
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_TRUE(read.lines[1].ends_with("{kocore} xt")) << read.lines[1];
}

TEST_F(KoCoreLogFileTest, RollsOverToANewFileOncePastTheSizeLimit) {
    EnableKoCoreLog(1);
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 100, "v"));  // the limit becomes 10,240
    const std::string payload(150, 'p');
    int lines = 0;
    for (; kotest::logFilesIn(m_dir).size() < 2 && lines < 1000; ++lines)
        PrintLogE("\nline %04d %s", lines, payload.c_str());
    const auto files = kotest::logFilesIn(m_dir);
    ASSERT_EQ(files.size(), 2u);
    const std::string first = kotest::readBytes(files[0]);
    const auto records = kotest::recordsOf(first);
    EXPECT_GT(first.size(), 10240u);
    EXPECT_LE(first.size() - 4 - records.back().size(), 10240u)
        << "only the last line (here one record) passed the limit";

    PrintLogE("\nafter the roll-over");
    const auto second = KoCoreLogReader::readFile(kotest::logFilesIn(m_dir).at(1));
    ASSERT_TRUE(second.ok()) << second.message;
    ASSERT_EQ(second.lines.size(), 1u) << "a rolled-over file starts without a first line";
    EXPECT_TRUE(second.lines[0].ends_with("after the roll-over"));
    const auto firstRead = KoCoreLogReader::readFile(files[0]);
    ASSERT_TRUE(firstRead.ok()) << firstRead.message;
    EXPECT_EQ(static_cast<int>(firstRead.lines.size()), 1 + lines);
}

TEST_F(KoCoreLogFileTest, ANewFileNeverOverwritesOneOfTheSameMillisecond) {
    kotest::useFixedUtcClock();
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 0, "first"));
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 0, "second"));
    ASSERT_TRUE(OpenKoCoreLogFile((m_dir.string() + "/").c_str(), 0, "third"));
    const auto files = kotest::logFilesIn(m_dir);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].filename(), "kocore_20190102030405678.log");
    EXPECT_EQ(files[1].filename(), "kocore_20190102030405679.log");
    EXPECT_EQ(files[2].filename(), "kocore_20190102030405680.log");
    const char* expected[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        const auto read = KoCoreLogReader::readFile(files[static_cast<std::size_t>(i)]);
        ASSERT_EQ(read.lines.size(), 1u);
        EXPECT_TRUE(read.lines[0].ends_with(expected[i]));
    }
}

TEST_F(KoCoreLogFileTest, MissingDirectoryOpensNoFile) {
    EXPECT_FALSE(OpenKoCoreLogFile((m_dir / "absent").c_str(), 0, "v"));
    EXPECT_FALSE(OpenKoCoreLogFile(nullptr, 0, "v"));
    EXPECT_EQ(Write2file(64, "x", 0, 1), kLogNoFile);
}

// A file-size limit makes the kernel refuse writes (EFBIG) past a point: the
// record that failed must land whole in a fresh file, and the old file must
// stay readable to its end.
TEST_F(KoCoreLogFileTest, AFailedWriteMovesToANewFile) {
    EnableKoCoreLog(1);
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 1 << 20, "v"));
    for (int i = 0; i < 5; ++i) PrintLogE("\nbefore %d %s", i, std::string(200, 'b').c_str());
    const auto before = std::filesystem::file_size(kotest::logFilesIn(m_dir).at(0));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = before + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    PrintLogE("\nthe line that fails %s", std::string(300, 'f').c_str());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    PrintLogE("\nafter");

    const auto files = kotest::logFilesIn(m_dir);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(std::filesystem::file_size(files[0]), before) << "the partial record was cut away";
    const auto old = KoCoreLogReader::readFile(files[0]);
    ASSERT_TRUE(old.ok()) << old.message;
    EXPECT_EQ(old.lines.size(), 6u);
    const auto fresh = KoCoreLogReader::readFile(files[1]);
    ASSERT_TRUE(fresh.ok()) << fresh.message;
    ASSERT_EQ(fresh.lines.size(), 2u);
    EXPECT_TRUE(fresh.lines[0].ends_with("the line that fails " + std::string(300, 'f')));
    EXPECT_TRUE(fresh.lines[1].ends_with("after"));
}

// Eight threads log lines of many lengths (across piece boundaries) while the
// file rolls over; every line must come back whole, once, in its thread's order.
TEST_F(KoCoreLogFileTest, ConcurrentWritersKeepEveryLineIntact) {
    EnableKoCoreLog(1);
    ASSERT_TRUE(OpenKoCoreLogFile(m_dir.c_str(), 64 * 1024, "v"));
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    const auto message = [](int thread, int line) {
        const std::string filler(static_cast<std::size_t>((thread * 131 + line * 37) % 700),
                                 static_cast<char>('a' + thread));
        return "t" + std::to_string(thread) + " l" + std::to_string(line) + " " + filler;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int l = 0; l < kLines; ++l) PrintLogE("\n%s", message(t, l).c_str());
        });
    for (auto& thread : threads) thread.join();

    std::vector<std::string> lines;
    for (const auto& file : kotest::logFilesIn(m_dir)) {
        const auto read = KoCoreLogReader::readFile(file);
        ASSERT_TRUE(read.ok()) << file << ": " << read.message;
        lines.insert(lines.end(), read.lines.begin(), read.lines.end());
    }
    EXPECT_GT(kotest::logFilesIn(m_dir).size(), 1u);
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
    int next[kThreads] = {};
    const std::string marker = "] {kocore} ";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find(marker);
        ASSERT_NE(at, std::string::npos) << lines[i];
        const std::string text = lines[i].substr(at + marker.size());
        const int thread = std::stoi(text.substr(1));
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << text;
        EXPECT_EQ(text, message(thread, next[thread]++));
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
}

}  // namespace
