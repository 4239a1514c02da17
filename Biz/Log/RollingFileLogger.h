// ko::RollingFileLogger: the file end of the application's log.
//
// It moves opaque records (a 4-byte little-endian length, then the payload the
// log entry point made) from an in-memory write cache into rolling files per
// user, and knows nothing of levels, line layout or scrambling:
//
//   <appData>/Log/<user id>/logtrace.log     the current file (index 0)
//   <appData>/Log/<user id>/logtrace<N>.log  older files, N = 1 .. count - 1, higher is older
//   <appData>/Log/0/...                      while nobody has signed in during this process
//   <appData>/Log/koupdate.txt, Log/delayStatistic.log, zipLog/   named here, written by others
//
// Records stay in memory until a record arrives more than logMaxInterval() after
// the last flush decision while a user is signed in, or until flushLog(); there
// is no timer. While nobody is signed in the cache is kept (so early lines land
// in the first user's folder), but only up to kUnsignedCacheLimit bytes: past
// that it goes to the log folder at once, so a client left at the login window
// does not grow without bound. A file is rolled before a write once it has
// reached outputFileMaxSize() bytes; outputFileMaxCount() files are kept.
//
// A current file left by an earlier run may end inside a record (the process
// died in a write, or the disk filled up); appending after it would make every
// later record unreadable. So the first write to a folder's current file walks
// its records and cuts such a torn tail off first. A cut record that claims
// more than kMaxTornRecordBytes is damage (or no log file at all) rather than a
// torn write: that file is rolled aside whole instead, keeping every byte, and
// the next write starts a new one. Either way one warning line goes to
// ko::PlatformLog.
//
// Thread affinity: every method is safe from any thread. The append path only
// takes the cache lock; flushes hold the file lock for their disk work and take
// the cache lock briefly inside it, so records reach the files in the order in
// which they were appended. Apart from that warning, written after the locks
// are released, the logger never logs about itself.
#pragma once

#include "platform/Clock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ko {

class RollingFileLogger {
public:
    // Answers the signed-in user's id, 0 when nobody is signed in. Called from
    // any thread that appends or flushes, without any logger lock held.
    using UserIdProvider = std::function<std::int64_t()>;

    static constexpr std::int64_t kDefaultOutputFileMaxSize = 10485760;  // bytes (10 MiB)
    static constexpr std::int32_t kDefaultOutputFileMaxCount = 20;       // files, the current one included
    // Bytes the cache may hold while nobody is signed in before it is written out.
    static constexpr std::size_t kUnsignedCacheLimit = 4u << 20;
    // The longest record (length bytes included) whose torn tail is cut off a
    // current file; a file that ends inside a longer one is rolled instead.
    static constexpr std::uint64_t kMaxTornRecordBytes = 1u << 20;

    static constexpr const char* kLogFolderName = "Log";
    static constexpr const char* kZipLogFolderName = "zipLog";
    static constexpr const char* kCurrentFileName = "logtrace.log";
    static constexpr const char* kUpdateFileName = "koupdate.txt";
    static constexpr const char* kDelayStatisticFileName = "delayStatistic.log";

    // `appDataDir` is the folder that holds "Log" and "zipLog" (by default the
    // application's data folder); `clock` times the flush interval.
    explicit RollingFileLogger(UserIdProvider currentUserId, std::shared_ptr<Clock> clock = Clock::system(),
                               std::filesystem::path appDataDir = {});
    RollingFileLogger(const RollingFileLogger&) = delete;
    RollingFileLogger& operator=(const RollingFileLogger&) = delete;
    // Records still in the cache are dropped, as when the process ends: callers
    // that want them on disk call flushLog() first.
    ~RollingFileLogger() = default;

    // The 4-byte little-endian length bytes of a record of `payloadSize` bytes.
    static std::array<char, 4> encodeLength(std::uint32_t payloadSize);

    // ---- paths
    const std::filesystem::path& documentsDirectory() const { return m_documentsDirectory; }
    const std::filesystem::path& ziplogFolder() const { return m_ziplogFolder; }
    // The current user's log folder; while the id is 0 the folder computed last,
    // or folder "0" when no user has signed in during this process.
    std::filesystem::path logFolder();
    std::filesystem::path lastFolder() const;
    std::filesystem::path defaultLogFile();
    // defaultLogFile() for an index of 0 or less, else "logtrace<index>.log".
    std::filesystem::path getLogFileAtIndex(std::int32_t index);
    std::filesystem::path unknownUserlogFilePath() const;
    std::filesystem::path logUpdateFilePath() const;
    std::filesystem::path logDelayStatisticFilePath() const;

    // ---- records
    // Appends the length bytes, then the payload, in one hold of the cache lock,
    // then runs doTimeoutFlush(). The length bytes are not checked against the
    // payload; encodeLength() makes them.
    void appendLogCache(std::string_view data, std::string_view dataLen);
    // Flushes when more than logMaxInterval() has passed since the last
    // decision (or the clock went back) and a user is signed in.
    void doTimeoutFlush();
    // Writes everything in the cache to the current file now.
    void flushLog();
    // Bytes waiting in the cache.
    std::size_t cachedByteCount() const;

    // ---- files; preparing, rolling and writing run under the file lock
    // Appends bytes to the current file, rolling first when needed. Answers
    // whether every byte was written; on a failed write the file is cut back to
    // its previous end, so it always holds whole records.
    bool appendToFileWithData(std::string_view bytes);
    // Makes sure the folder and a current file below the size limit exist, and
    // that the current file ends on a record boundary (see the top).
    bool prepareLogFileToWrite();
    // Shifts the numbered files by one, deleting the oldest slot, and frees the
    // current file's name; stops at the first step that fails.
    void rollFiles();
    // The size of the current file in bytes; 0 when it cannot be read.
    std::uint64_t getFileSize();

    // ---- limits
    std::int64_t outputFileMaxSize() const { return m_outputFileMaxSize.load(std::memory_order_relaxed); }
    void setOutputFileMaxSize(std::int64_t bytes) {
        m_outputFileMaxSize.store(bytes, std::memory_order_relaxed);
    }
    std::int32_t outputFileMaxCount() const { return m_outputFileMaxCount.load(std::memory_order_relaxed); }
    void setOutputFileMaxCount(std::int32_t count) {
        m_outputFileMaxCount.store(count, std::memory_order_relaxed);
    }
    // Least time between two flushes triggered by new records (10 s; fixed).
    static constexpr Clock::Duration logMaxInterval() { return std::chrono::seconds(10); }

private:
    std::int64_t currentUserId() const;
    // The *Locked steps run under m_fileLock on the folder the caller computed
    // before taking it (the user id provider is never called under a lock).
    // `notice` receives the warning about a repaired file, written once the
    // caller has let go of the lock.
    bool appendLocked(const std::filesystem::path& folder, std::string_view bytes, std::string& notice);
    bool prepareLocked(const std::filesystem::path& folder, std::string& notice);
    void rollLocked(const std::filesystem::path& folder);
    // Cuts a torn tail off the current file of the folder, or rolls the file
    // when its end is no torn record; false when it cannot be read or mended.
    bool mendTornTailLocked(const std::filesystem::path& folder, std::string& notice);
    static void report(const std::string& notice);
    // Appends at the file's end; cuts a failed write back off. One open, one close.
    static bool writeAtEnd(const std::filesystem::path& file, std::string_view bytes);

    UserIdProvider m_currentUserId;
    std::shared_ptr<Clock> m_clock;
    const std::filesystem::path m_documentsDirectory;
    const std::filesystem::path m_ziplogFolder;

    mutable std::mutex m_folderLock;  // guards m_lastFolder
    std::filesystem::path m_lastFolder;

    mutable std::mutex m_cacheLock;  // guards m_logCacheData
    std::string m_logCacheData;

    std::mutex m_fileLock;  // serialises preparing, rolling and writing the files
    // The folder whose current file is known to end on a record boundary
    // (guarded by m_fileLock); empty until the first write.
    std::filesystem::path m_wholeFolder;

    // Time of the last flush decision, as nanoseconds of the clock's now().
    std::atomic<std::int64_t> m_logDate;
    std::atomic<std::int64_t> m_outputFileMaxSize{kDefaultOutputFileMaxSize};
    std::atomic<std::int32_t> m_outputFileMaxCount{kDefaultOutputFileMaxCount};
};

}  // namespace ko
