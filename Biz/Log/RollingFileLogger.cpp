// The rolling log files: an in-memory cache of length-prefixed records and the
// files they end up in.
//
// The append path must stay off the disk (it runs for every log line, on any
// thread): it appends under the cache lock and reads the clock; only a flush
// decision touches the file system. A flush is one open, seek, write and close
// of the current file, plus one attribute read for the size check. The files
// must always parse as whole records: a record is appended to the cache in one
// hold of the lock, a flush takes whole cache contents, and a write that fails
// half-way is cut back to where it began. Failures drop the bytes of that flush
// quietly (the next flush tries again); the logger cannot log about itself
// without looping back into itself.
#include "Biz/Log/RollingFileLogger.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace ko {
namespace fs = std::filesystem;
namespace {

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
    std::lock_guard fileLock(m_fileLock);
    // Taking the cache inside the file lock keeps flushes in append order.
    std::string taken;
    {
        std::lock_guard cacheLock(m_cacheLock);
        taken.swap(m_logCacheData);
    }
    if (!taken.empty()) appendLocked(folder, taken);
}

std::size_t RollingFileLogger::cachedByteCount() const {
    std::lock_guard lock(m_cacheLock);
    return m_logCacheData.size();
}

// ---- files

bool RollingFileLogger::appendToFileWithData(std::string_view bytes) {
    const fs::path folder = logFolder();
    std::lock_guard lock(m_fileLock);
    return appendLocked(folder, bytes);
}

bool RollingFileLogger::prepareLogFileToWrite() {
    const fs::path folder = logFolder();
    std::lock_guard lock(m_fileLock);
    return prepareLocked(folder);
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

bool RollingFileLogger::appendLocked(const fs::path& folder, std::string_view bytes) {
    if (!prepareLocked(folder)) return false;
    return writeAtEnd(fileAt(folder, 0), bytes);
}

bool RollingFileLogger::prepareLocked(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return false;
    }
    const fs::path current = fileAt(folder, 0);
    if (pathExists(current)) {
        const std::uintmax_t size = fs::file_size(current, ec);
        if (ec) return false;
        if (static_cast<std::int64_t>(size) >= outputFileMaxSize()) rollLocked(folder);
    }
    if (pathExists(current)) return true;
    const int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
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
