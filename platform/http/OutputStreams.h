// ko::http output streams: where a response body lands while the transfer
// engine receives it. MemoryOutputStream keeps the bytes in memory;
// FileOutputStream writes them to a file, truncating or appending.
//
// Both follow the OutputStream contract of HttpTypes.h:
//
//     NotOpen --open()--> Open --close()--> Closed
//        |                  |
//        +--open fails------+--write fails--> Error
//
// A write in any state other than Open fails at once with -1 and moves the
// stream to Error, so a writer never waits on a stream that will not take
// bytes; hasSpaceAvailable() is therefore true in every state (a write never
// has to wait for room). close() in Error keeps Error, so the failure stays
// visible. error() describes the first failure (domain kErrorDomain).
//
// Thread affinity: one writer thread at a time. close(), status(), error()
// and (memory) data() are safe from any thread while it writes: write() and
// close() take the stream's lock, so a write racing a close either lands
// before it or fails, never touching a closed file.
#pragma once

#include "platform/http/HttpTypes.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace ko::http {

// Failures of the output streams, in domain kErrorDomain.
enum class OutputStreamError : int {
    kNotOpen = 1,      // write before open()
    kClosed = 2,       // write after close()
    kOpenFailed = 3,   // the file could not be opened (userInfo: "path", "errno")
    kWriteFailed = 4,  // the file refused the bytes (userInfo: "path", "errno")
};

// The state machine and error record both streams share.
class BasicOutputStream : public OutputStream {
public:
    static constexpr const char* kErrorDomain = "OutputStream";

    Status status() const override { return m_status.load(); }
    // Closed or failed: the stream takes no more bytes.
    bool isSpent() const {
        const Status now = status();
        return now == Status::Closed || now == Status::Error;
    }
    bool hasSpaceAvailable() const override { return true; }
    Error error() const override;

protected:
    // Records the first failure and moves to Error.
    void fail(Error error);
    // -1 after recording why a write in the current state cannot happen; 0 when open.
    std::int64_t refuseUnlessOpen();
    void setStatus(Status status) { m_status.store(status); }

private:
    std::atomic<Status> m_status{Status::NotOpen};
    mutable std::mutex m_errorLock;
    Error m_error;  // guarded by m_errorLock
};

// Bytes in memory. data() stays readable after close().
class MemoryOutputStream final : public BasicOutputStream {
public:
    void open() override;
    void close() override;
    std::int64_t write(const char* data, std::size_t size) override;

    // A copy of the bytes written so far; still there after close().
    std::string data() const;

private:
    mutable std::mutex m_lock;
    std::string m_data;  // guarded by m_lock
};

// Bytes into a file. Nothing touches the disk until open(): only then is the
// file created, and truncated unless appending.
class FileOutputStream final : public BasicOutputStream {
public:
    FileOutputStream(std::filesystem::path path, bool append);
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    void open() override;
    void close() override;
    std::int64_t write(const char* data, std::size_t size) override;

    const std::filesystem::path& path() const { return m_path; }
    bool isAppend() const { return m_append; }

private:
    Error systemError(OutputStreamError code, const char* what, int errorNumber) const;

    const std::filesystem::path m_path;
    const bool m_append;
    std::mutex m_lock;
    int m_fd = -1;  // guarded by m_lock
};

}  // namespace ko::http
