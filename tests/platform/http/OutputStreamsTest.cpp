#include "platform/http/OutputStreams.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ko::http::FileOutputStream;
using ko::http::MemoryOutputStream;
using ko::http::OutputStream;
using ko::http::OutputStreamError;
using Status = OutputStream::Status;

fs::path outputStreamsTestDir(const std::string& name) {
    const fs::path dir = kotest::dataRoot() / "OutputStreamsTest" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string outputStreamsTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void outputStreamsTestWriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(OutputStreamsTest, MemoryStreamKeepsBinaryBytesAfterClose) {
    MemoryOutputStream stream;
    EXPECT_EQ(stream.status(), Status::NotOpen);
    stream.open();
    const std::string bytes("a\0b\r\nc", 6);
    EXPECT_EQ(stream.write(bytes.data(), bytes.size()), 6);
    EXPECT_EQ(stream.write("!", 1), 1);
    stream.close();
    EXPECT_EQ(stream.status(), Status::Closed);
    EXPECT_EQ(stream.data(), bytes + "!");
    EXPECT_FALSE(stream.error().isError());
}

// A write that cannot happen fails at once, records why and leaves the stream
// in Error, where every later write fails too, so a writer never spins on it.
TEST(OutputStreamsTest, WritesOutsideTheOpenStateFailAtOnce) {
    struct Case {
        const char* name;
        bool open;
        bool close;
        OutputStreamError expected;
    };
    const Case cases[] = {
        {"never opened", false, false, OutputStreamError::kNotOpen},
        {"closed", true, true, OutputStreamError::kClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = outputStreamsTestDir(std::string("refuse-") + (c.open ? "closed" : "unopened"));
        MemoryOutputStream memory;
        FileOutputStream file(dir / "body.bin", false);
        for (OutputStream* stream :
             {static_cast<OutputStream*>(&memory), static_cast<OutputStream*>(&file)}) {
            if (c.open) stream->open();
            if (c.close) stream->close();
            EXPECT_TRUE(stream->hasSpaceAvailable());
            EXPECT_EQ(stream->write("x", 1), -1);
            EXPECT_EQ(stream->status(), Status::Error);
            EXPECT_EQ(stream->error().domain, FileOutputStream::kErrorDomain);
            EXPECT_EQ(stream->error().code, static_cast<int>(c.expected));
            EXPECT_EQ(stream->write("x", 1), -1);
            stream->close();
            EXPECT_EQ(stream->status(), Status::Error);
        }
        EXPECT_EQ(memory.data(), "");
    }
}

TEST(OutputStreamsTest, FileStreamTouchesTheDiskOnlyWhenOpened) {
    const fs::path dir = outputStreamsTestDir("lazy");
    const fs::path path = dir / "old.bin";
    outputStreamsTestWriteFile(path, "keep me");
    {
        FileOutputStream stream(path, false);
        stream.close();  // never opened: nothing is created or truncated
    }
    EXPECT_EQ(outputStreamsTestRead(path), "keep me");
    FileOutputStream fresh(dir / "new.bin", false);
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
    fresh.open();
    EXPECT_TRUE(fs::exists(dir / "new.bin"));
}

TEST(OutputStreamsTest, FileStreamTruncatesOrAppends) {
    struct Case {
        bool append;
        const char* expected;
    };
    const Case cases[] = {{false, "NEW\0\r\n"}, {true, "old;NEW\0\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.append ? "append" : "truncate");
        const fs::path path = outputStreamsTestDir(c.append ? "append" : "truncate") / "body.bin";
        outputStreamsTestWriteFile(path, "old;");
        FileOutputStream stream(path, c.append);
        stream.open();
        ASSERT_EQ(stream.status(), Status::Open);
        const std::string bytes("NEW\0\r\n", 6);
        EXPECT_EQ(stream.write(bytes.data(), bytes.size()), 6);
        stream.close();
        EXPECT_EQ(outputStreamsTestRead(path), std::string(c.expected, (c.append ? 4 : 0) + 6));
    }
}

// Paths the file cannot be made at: the open fails with the system's reason
// and the path in the error, the stream refuses writes, nothing crashes.
TEST(OutputStreamsTest, UnopenableFileGivesAnErrorNotACrash) {
    const fs::path dir = outputStreamsTestDir("unopenable");
    fs::create_directories(dir / "folder");
    outputStreamsTestWriteFile(dir / "plain", "x");
    struct Case {
        const char* name;
        fs::path path;
        int expectedErrno;
    };
    const Case cases[] = {
        {"a folder", dir / "folder", EISDIR},
        {"missing parent folder", dir / "missing" / "body.bin", ENOENT},
        {"parent is a file", dir / "plain" / "body.bin", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileOutputStream stream(c.path, false);
        stream.open();
        EXPECT_EQ(stream.status(), Status::Error);
        const ko::Error error = stream.error();
        EXPECT_EQ(error.code, static_cast<int>(OutputStreamError::kOpenFailed));
        EXPECT_EQ(error.userInfo.value("errno", 0), c.expectedErrno);
        EXPECT_EQ(error.userInfo.value("path", std::string()), c.path.string());
        EXPECT_NE(error.message.find(c.path.string()), std::string::npos) << error.message;
        EXPECT_EQ(stream.write("x", 1), -1);
        EXPECT_EQ(stream.error().code,
                  static_cast<int>(OutputStreamError::kOpenFailed));  // the first cause stays
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(outputStreamsTestRead(dir / "plain"), "x");
}

// A device that takes no bytes ("disk full") makes the write fail with the
// system's reason instead of dropping the bytes silently.
TEST(OutputStreamsTest, FailedWriteMovesTheFileStreamToError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    FileOutputStream stream("/dev/full", false);
    stream.open();
    ASSERT_EQ(stream.status(), Status::Open);
    EXPECT_EQ(stream.write("abc", 3), -1);
    EXPECT_EQ(stream.status(), Status::Error);
    EXPECT_EQ(stream.error().code, static_cast<int>(OutputStreamError::kWriteFailed));
    EXPECT_EQ(stream.error().userInfo.value("errno", 0), ENOSPC);
}

// A close from another thread while the writer is busy: every write either
// landed whole before the close or failed, and the file holds exactly the
// bytes that were accepted.
TEST(OutputStreamsTest, CloseRacingAWriterNeverLosesAcceptedBytes) {
    const fs::path path = outputStreamsTestDir("race") / "body.bin";
    FileOutputStream stream(path, false);
    stream.open();
    std::atomic<std::int64_t> accepted{0};
    std::atomic<bool> started{false};
    std::thread writer([&] {
        const std::string chunk(1024, 'c');
        for (;;) {
            const std::int64_t n = stream.write(chunk.data(), chunk.size());
            if (n < 0) break;
            accepted += n;
            started = true;
        }
    });
    while (!started) std::this_thread::yield();
    stream.close();
    writer.join();
    EXPECT_EQ(stream.status(), Status::Error);
    EXPECT_EQ(stream.error().code, static_cast<int>(OutputStreamError::kClosed));
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), accepted.load());
}

}  // namespace
