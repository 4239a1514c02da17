// The rolling log files: an in-memory cache of length-prefixed records and the
// files they end up in.
//
// The append path must stay off the disk (it runs for every log line, on any
// thread): it appends under the cache lock and reads the clock; only a flush
// decision touches the file system. A flush is one open, seek, write and close
// of the current file, plus one attribute read for the size check. The files
// must always parse as whole records: a record is appended to the cache in one
// hold of the lock, a flush takes whole cache contents, and a write that fails
// half-way is cut back to where it began, and a current file that an earlier
// process left ending inside a record is mended before the first write to it.
// Failures drop the bytes of that flush quietly (the next flush tries again).
// The one line the logger writes about itself, on a mended file, goes to
// PlatformLog after the file lock is released: the application's sink hands
// it back to this logger's cache, which must not be entered under the lock.
#include "Biz/Log/RollingFileLogger.h"

#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace ko {
namespace fs = std::filesystem;
namespace {

constexpr const char* kRollingFileLoggerTag = "RollingFileLogger";

// Where the record chain of a file stops: the end of its last whole record,
// and what is left of the record after it when the file ends inside one.
struct RecordChainEnd {
    std::uint64_t wholeEnd = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t headerBytes = 0;    // length bytes of the cut record present (0 to 4)
    std::uint64_t payloadBytes = 0;   // its payload bytes present
    std::uint64_t payloadLength = 0;  // the payload length it declares (when its header is whole)
};

// Follows the lengths from offset 0 through a buffered window; one read per
// 64 KiB of small records, one per record that is larger.
bool findRecordChainEnd(int fd, RecordChainEnd& end) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    end.fileSize = static_cast<std::uint64_t>(info.st_size);
    constexpr std::size_t kWindow = 64 * 1024;
    std::vector<unsigned char> window(kWindow);
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
    std::uint64_t offset = 0;
    while (offset < end.fileSize) {
        const std::uint64_t left = end.fileSize - offset;
        if (left < 4) {
            end.wholeEnd = offset;
            end.headerBytes = left;
            return true;
        }
        if (offset < windowStart || offset + 4 > windowStart + windowLength) {
            ssize_t n = -1;
            do {
                n = ::pread(fd, window.data(), kWindow, static_cast<off_t>(offset));
            } while (n < 0 && errno == EINTR);
            if (n < 4) return false;  // the file shrank or cannot be read
            windowStart = offset;
            windowLength = static_cast<std::size_t>(n);
        }
        const unsigned char* header = window.data() + (offset - windowStart);
        const std::uint64_t length = std::uint64_t(header[0]) | (std::uint64_t(header[1]) << 8) |
                                     (std::uint64_t(header[2]) << 16) | (std::uint64_t(header[3]) << 24);
        if (left - 4 < length) {
            end.wholeEnd = offset;
            end.headerBytes = 4;
            end.payloadBytes = left - 4;
            end.payloadLength = length;
            return true;
        }
        offset += 4 + length;
    }
    end.wholeEnd = offset;
    return true;
}

std::string describeCut(const RecordChainEnd& end) {
    if (end.headerBytes < 4) return std::to_string(end.headerBytes) + " of its 4 length bytes";
    return "its length and " + std::to_string(end.payloadBytes) + " of " + std::to_string(end.payloadLength) +
           " payload bytes";
}

fs::path fileAt(const fs::path& folder, std::int32_t index) {
    if (index <= 0) return folder / RollingFileLogger::kCurrentFileName;
    return folder / ("logtrace" + std::to_string(static_cast<unsigned long>(index)) + ".log");
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::int64_t ticks(Clock::TimePoint time) {
    return time.time_since_epoch().count();
}

}  // namespace

RollingFileLogger::RollingFileLogger(UserIdProvider currentUserId, std::shared_ptr<Clock> clock,
                                     fs::path appDataDir)
    : m_currentUserId(std::move(currentUserId)),
      m_clock(clock ? std::move(clock) : Clock::system()),
      m_documentsDirectory(appDataDir.empty() ? Paths::appDataDir() : std::move(appDataDir)),
      m_ziplogFolder(m_documentsDirectory / kZipLogFolderName),
      m_logDate(ticks(m_clock->now())) {}

std::array<char, 4> RollingFileLogger::encodeLength(std::uint32_t payloadSize) {
    return {static_cast<char>(payloadSize & 0xFF), static_cast<char>((payloadSize >> 8) & 0xFF),
            static_cast<char>((payloadSize >> 16) & 0xFF), static_cast<char>((payloadSize >> 24) & 0xFF)};
}

std::int64_t RollingFileLogger::currentUserId() const {
    return m_currentUserId ? m_currentUserId() : 0;
}

// ---- paths

fs::path RollingFileLogger::logFolder() {
    const std::int64_t userId = currentUserId();
    std::lock_guard lock(m_folderLock);
    if (userId == 0 && !m_lastFolder.empty()) return m_lastFolder;
    m_lastFolder = m_documentsDirectory / kLogFolderName / std::to_string(userId);
    return m_lastFolder;
}

fs::path RollingFileLogger::lastFolder() const {
    std::lock_guard lock(m_folderLock);
    return m_lastFolder;
}

fs::path RollingFileLogger::defaultLogFile() {
    return fileAt(logFolder(), 0);
}

fs::path RollingFileLogger::getLogFileAtIndex(std::int32_t index) {
    return fileAt(logFolder(), index);
}

fs::path RollingFileLogger::unknownUserlogFilePath() const {
    return m_documentsDirectory / kLogFolderName / "0" / kCurrentFileName;
}

fs::path RollingFileLogger::logUpdateFilePath() const {
    return m_documentsDirectory / kLogFolderName / kUpdateFileName;
}

fs::path RollingFileLogger::logDelayStatisticFilePath() const {
    return m_documentsDirectory / kLogFolderName / kDelayStatisticFileName;
}

// ---- records

void RollingFileLogger::appendLogCache(std::string_view data, std::string_view dataLen) {
    std::size_t cached = 0;
    {
        std::lock_guard lock(m_cacheLock);
        m_logCacheData.append(dataLen);
        m_logCacheData.append(data);
        cached = m_logCacheData.size();
    }
    // Nobody signed in keeps the cache for the first user's folder, but not
    // without bound: a client left at the login window would grow forever.
    if (cached > kUnsignedCacheLimit && currentUserId() <= 0) flushLog();
    doTimeoutFlush();
}

void RollingFileLogger::doTimeoutFlush() {
    const std::int64_t now = ticks(m_clock->now());
    std::int64_t last = m_logDate.load();
    const std::int64_t elapsed = now - last;
    if (elapsed >= 0 && elapsed <= logMaxInterval().count()) return;
    // One thread takes each decision; a loser saw a decision taken just now.
    if (!m_logDate.compare_exchange_strong(last, now)) return;
    if (currentUserId() > 0) flushLog();
}

void RollingFileLogger::flushLog() {
    const fs::path folder = logFolder();
    std::unique_lock fileLock(m_fileLock);
    // Taking the cache inside the file lock keeps flushes in append order.
    std::string taken;
    {
        std::lock_guard cacheLock(m_cacheLock);
        taken.swap(m_logCacheData);
    }
    std::string notice;
    if (!taken.empty()) appendLocked(folder, taken, notice);
    fileLock.unlock();
    report(notice);
}

std::size_t RollingFileLogger::cachedByteCount() const {
    std::lock_guard lock(m_cacheLock);
    return m_logCacheData.size();
}

// ---- files

bool RollingFileLogger::appendToFileWithData(std::string_view bytes) {
    const fs::path folder = logFolder();
    std::string notice;
    bool written = false;
    {
        std::lock_guard lock(m_fileLock);
        written = appendLocked(folder, bytes, notice);
    }
    report(notice);
    return written;
}

bool RollingFileLogger::prepareLogFileToWrite() {
    const fs::path folder = logFolder();
    std::string notice;
    bool prepared = false;
    {
        std::lock_guard lock(m_fileLock);
        prepared = prepareLocked(folder, notice);
    }
    report(notice);
    return prepared;
}

void RollingFileLogger::rollFiles() {
    const fs::path folder = logFolder();
    std::lock_guard lock(m_fileLock);
    rollLocked(folder);
}

std::uint64_t RollingFileLogger::getFileSize() {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(defaultLogFile(), ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

bool RollingFileLogger::appendLocked(const fs::path& folder, std::string_view bytes, std::string& notice) {
    if (!prepareLocked(folder, notice)) return false;
    if (writeAtEnd(fileAt(folder, 0), bytes)) return true;
    // The cut back may have failed too: look at the file's end again next time.
    m_wholeFolder.clear();
    return false;
}

bool RollingFileLogger::prepareLocked(const fs::path& folder, std::string& notice) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return false;
    }
    const fs::path current = fileAt(folder, 0);
    if (pathExists(current)) {
        // Mended before the size check, so a rolled file ends whole too.
        if (folder != m_wholeFolder && !mendTornTailLocked(folder, notice)) return false;
        if (pathExists(current)) {
            const std::uintmax_t size = fs::file_size(current, ec);
            if (ec) return false;
            if (static_cast<std::int64_t>(size) >= outputFileMaxSize()) rollLocked(folder);
        }
    }
    m_wholeFolder = folder;
    if (pathExists(current)) return true;
    const int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool RollingFileLogger::mendTornTailLocked(const fs::path& folder, std::string& notice) {
    const fs::path current = fileAt(folder, 0);
    const int fd = ::open(current.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    RecordChainEnd end;
    bool ok = findRecordChainEnd(fd, end);
    if (!ok || end.wholeEnd == end.fileSize) {
        ::close(fd);
        return ok;
    }
    const std::uint64_t tail = end.fileSize - end.wholeEnd;
    const std::string where = current.string() + ": ends inside a record at byte " +
                              std::to_string(end.wholeEnd) + " (" + describeCut(end) + ")";
    if (end.headerBytes == 4 && 4 + end.payloadLength > kMaxTornRecordBytes) {
        // No write of ours left that: keep every byte for whoever looks into
        // it, and start a new file.
        ::close(fd);
        rollLocked(folder);
        if (!pathExists(current)) {
            notice = where +
                     "; a record that long is damage, not a torn write, so the file was rolled whole " +
                     "and a new one started";
            return true;
        }
        // Nothing could be rolled: cut, or every later record would be lost.
        const int again = ::open(current.c_str(), O_RDWR | O_CLOEXEC);
        if (again < 0) return false;
        ok = ::ftruncate(again, static_cast<off_t>(end.wholeEnd)) == 0;
        ::close(again);
        if (ok)
            notice = where + "; the file could not be rolled, so its last " + std::to_string(tail) +
                     " bytes were cut off before appending";
        return ok;
    }
    ok = ::ftruncate(fd, static_cast<off_t>(end.wholeEnd)) == 0;
    ::close(fd);
    if (ok) notice = where + "; cut its last " + std::to_string(tail) + " bytes off before appending";
    return ok;
}

void RollingFileLogger::report(const std::string& notice) {
    if (!notice.empty()) PlatformLog::warning(kRollingFileLoggerTag, notice);
}

void RollingFileLogger::rollLocked(const fs::path& folder) {
    // The count is read again at each step, as a setter may run meanwhile.
    for (std::int32_t i = 0;; ++i) {
        const std::int32_t count = outputFileMaxCount();
        if (i >= count) return;
        const std::int32_t k = count - 1 - i;
        const fs::path file = fileAt(folder, k);
        if (!pathExists(file)) continue;
        std::error_code ec;
        if (i == 0)
            fs::remove(file, ec);
        else
            fs::rename(file, fileAt(folder, k + 1), ec);
        if (ec) return;
    }
}

bool RollingFileLogger::writeAtEnd(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const off_t start = ::lseek(fd, 0, SEEK_END);
    bool ok = start >= 0;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            ok = false;
    }
    // A record cut in half would make every later record unreadable.
    if (!ok && start >= 0 && written > 0 && ::ftruncate(fd, start) != 0) {
        // Nothing more can be done; the reader reports the cut record.
    }
    ::close(fd);
    return ok;
}

}  // namespace ko
