// The two output streams a response body is written into. The file stream
// uses plain POSIX calls: writes are retried on EINTR and a short write is
// answered as such, so the caller writes the rest; any other failure moves
// the stream to Error with the errno and the path in the error, never a crash.
#include "platform/http/OutputStreams.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace ko::http {

Error BasicOutputStream::error() const {
    std::lock_guard lock(m_errorLock);
    return m_error;
}

void BasicOutputStream::fail(Error error) {
    {
        std::lock_guard lock(m_errorLock);
        if (!m_error.isError()) m_error = std::move(error);
    }
    m_status.store(Status::Error);
}

std::int64_t BasicOutputStream::refuseUnlessOpen() {
    switch (m_status.load()) {
        case Status::Open:
            return 0;
        case Status::NotOpen:
            fail(Error(kErrorDomain, static_cast<int>(OutputStreamError::kNotOpen),
                       "write to a stream that is not open"));
            return -1;
        case Status::Closed:
            fail(Error(kErrorDomain, static_cast<int>(OutputStreamError::kClosed),
                       "write to a closed stream"));
            return -1;
        case Status::Error:
            return -1;
    }
    return -1;
}

// ---- MemoryOutputStream

void MemoryOutputStream::open() {
    std::lock_guard lock(m_lock);
    if (status() == Status::NotOpen) setStatus(Status::Open);
}

void MemoryOutputStream::close() {
    std::lock_guard lock(m_lock);
    if (status() != Status::Error) setStatus(Status::Closed);
}

std::string MemoryOutputStream::data() const {
    std::lock_guard lock(m_lock);
    return m_data;
}

std::int64_t MemoryOutputStream::write(const char* data, std::size_t size) {
    std::lock_guard lock(m_lock);
    if (refuseUnlessOpen() < 0) return -1;
    m_data.append(data, size);
    return static_cast<std::int64_t>(size);
}

// ---- FileOutputStream

FileOutputStream::FileOutputStream(std::filesystem::path path, bool append)
    : m_path(std::move(path)), m_append(append) {}

FileOutputStream::~FileOutputStream() {
    if (m_fd >= 0) ::close(m_fd);
}

Error FileOutputStream::systemError(OutputStreamError code, const char* what, int errorNumber) const {
    nlohmann::ordered_json info = {{"path", m_path.string()}, {"errno", errorNumber}};
    return Error(kErrorDomain, static_cast<int>(code),
                 std::string(what) + " " + m_path.string() + ": " + std::strerror(errorNumber),
                 std::move(info));
}

void FileOutputStream::open() {
    std::lock_guard lock(m_lock);
    if (status() != Status::NotOpen) return;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (m_append ? O_APPEND : O_TRUNC);
    int fd;
    do {
        fd = ::open(m_path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(systemError(OutputStreamError::kOpenFailed, "cannot open", errno));
        return;
    }
    m_fd = fd;
    setStatus(Status::Open);
}

void FileOutputStream::close() {
    std::lock_guard lock(m_lock);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (status() != Status::Error) setStatus(Status::Closed);
}

std::int64_t FileOutputStream::write(const char* data, std::size_t size) {
    std::lock_guard lock(m_lock);
    if (refuseUnlessOpen() < 0) return -1;
    if (size == 0) return 0;
    ssize_t written;
    do {
        written = ::write(m_fd, data, size);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        fail(systemError(OutputStreamError::kWriteFailed, "cannot write", errno));
        return -1;
    }
    return static_cast<std::int64_t>(written);
}

}  // namespace ko::http
