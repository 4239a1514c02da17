// The writer of the core's encrypted log file.
//
// The file is written through a plain descriptor without user-space buffering:
// one write(2) per record, so every record that returned is in the file even if
// the process dies next, and a failed write is seen at once. A failed or short
// write is undone by cutting the file back to where the record began (the old
// file stays readable to its end) and the record goes to a fresh file. A file
// that passes its size limit is replaced after the line that passed it rather
// than after the record, so a file never ends inside a line that goes on in
// the next one (a reader of one file sees whole lines).
// Files are created exclusively: a name that is taken (two files within one
// millisecond) moves on by a millisecond rather than truncating the older file.
// A process never writes to a file an earlier one left, so a record torn by a
// crash costs that record alone: the reader reports it at the end of its file,
// and the next process's lines start whole in a file of their own.
//
// All file state lives under one recursive mutex, the log-file lock; the
// level functions hold it while they call Write2file.
#include "util/KoCoreLogFile.h"

#include "util/Cipher.h"
#include "util/KoCoreLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace kocore {
namespace {

// How many later milliseconds a new file's name may move on to when names are taken.
constexpr int kNameAttempts = 1000;

struct LogFileState {
    std::recursive_mutex lock;
    int fd = -1;
    std::string directory;  // kept to name every new file
    long long sizeLimit = kLogDefaultSizeLimit;
    long long position = 0;  // bytes in the current file
};

// Never destroyed: threads may still log while the process exits.
LogFileState& fileState() {
    static auto* state = new LogFileState;
    return *state;
}

std::atomic<KoCoreLogClock> g_clock{nullptr};

bool logFileNameAt(const char* dir, std::chrono::system_clock::time_point when, char* name) {
    if (!dir || !name || !*dir) return false;
    const std::size_t dirLength = std::strlen(dir);
    const char last = dir[dirLength - 1];
    const char* separator = (last == '/' || last == '\\') ? "" : "/";
    const KoCoreLocalTime t = KoCoreLocalTimeOf(when);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "kocore_%04d%02d%02d%02d%02d%02d%03d.log", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    if (dirLength + std::strlen(separator) + std::strlen(stamp) >= static_cast<std::size_t>(kLogFileNameSize))
        return false;
    std::snprintf(name, kLogFileNameSize, "%s%s%s", dir, separator, stamp);
    return true;
}

void closeFile(LogFileState& state) {
    if (state.fd >= 0) ::close(state.fd);
    state.fd = -1;
    state.position = 0;
}

// Opens a new file in the kept directory, named for the current time or the
// first free millisecond after it. Leaves no file open when that fails.
bool openNewFile(LogFileState& state) {
    closeFile(state);
    auto when = KoCoreLogNow();
    char name[kLogFileNameSize];
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, when += std::chrono::milliseconds(1)) {
        if (!logFileNameAt(state.directory.c_str(), when, name)) return false;
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            state.fd = fd;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Writes all of data; false on an error or a short write.
bool writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// One record for a piece of at most kLogPieceSize bytes. A record that cannot
// be written goes to a fresh file instead.
void writeRecord(LogFileState& state, const char* piece, int length) {
    if (state.fd < 0 || length > kLogPieceSize) return;
    char record[4 + kLogRecordHexMax + 1];
    const int full = cipher::aesEncrypt(piece, length, record + 4, kLogRecordHexMax + 1);
    const auto hexLength = static_cast<std::uint32_t>(std::clamp(full, 0, kLogRecordHexMax));
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((hexLength >> (8 * i)) & 0xFF);
    const std::size_t size = 4 + hexLength;

    bool written = writeAll(state.fd, record, size);
    if (!written) {
        // Keep the old file whole: cut away whatever part of the record reached
        // it. Should that fail too, readers report a cut record at its end.
        const bool cut = ::ftruncate(state.fd, state.position) == 0;
        (void)cut;
        if (openNewFile(state)) written = writeAll(state.fd, record, size);
    }
    if (written) state.position += static_cast<long long>(size);
}

}  // namespace

std::recursive_mutex& KoCoreLogFileLock() {
    return fileState().lock;
}

void SetKoCoreLogClock(KoCoreLogClock clock) {
    g_clock.store(clock, std::memory_order_release);
}

std::chrono::system_clock::time_point KoCoreLogNow() {
    const KoCoreLogClock clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock() : std::chrono::system_clock::now();
}

KoCoreLocalTime KoCoreLocalTimeOf(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

int GetLogHead(char* head, int tag) {
    if (!head) return 0;
    const KoCoreLocalTime t = KoCoreLocalTimeOf(KoCoreLogNow());
    const int length = std::snprintf(
        head, kLogHeadSize, "\n%4d-%02d-%02d %02d:%02d:%02d.%03d %d [%x] {kocore} ", t.year, t.month, t.day,
        t.hour, t.minute, t.second, t.millisecond, tag, static_cast<unsigned>(::getpid()));
    return std::clamp(length, 0, kLogHeadSize - 1);
}

bool GetKocoreLogFileName(const char* dir, char* name) {
    return logFileNameAt(dir, KoCoreLogNow(), name);
}

bool OpenKoCoreLogFile(const char* dir, long long maxSize, const char* firstLine) {
    LogFileState& state = fileState();
    std::lock_guard lock(state.lock);
    closeFile(state);
    state.sizeLimit = std::max(maxSize, kLogMinSizeLimit);
    state.directory = dir ? dir : "";
    if (!openNewFile(state)) return false;
    char head[kLogHeadSize];
    std::string line(head, static_cast<std::size_t>(GetLogHead(head, kLogTagError)));
    if (firstLine) line += firstLine;
    Encode_fwrite(line.data(), static_cast<int>(line.size()));
    return true;
}

void CloseKoCoreLogFile() {
    LogFileState& state = fileState();
    std::lock_guard lock(state.lock);
    closeFile(state);
}

void Encode_fwrite(const char* text, int length) {
    if (!text || length <= 0) return;
    LogFileState& state = fileState();
    std::lock_guard lock(state.lock);
    for (int offset = 0; offset < length && state.fd >= 0; offset += kLogPieceSize) {
        const int span = std::min(kLogPieceSize, length - offset);
        const char* piece = text + offset;
        const auto pieceLength = static_cast<int>(strnlen(piece, static_cast<std::size_t>(span)));
        writeRecord(state, piece, pieceLength);
    }
    // Roll over between lines, never inside one, so every file holds whole lines.
    if (state.fd >= 0 && state.position > state.sizeLimit) openNewFile(state);
}

int Write2file(int tag, const char* buffer, int offset, int length) {
    LogFileState& state = fileState();
    std::lock_guard lock(state.lock);
    if (state.fd < 0) return kLogNoFile;
    if (!buffer || offset < 0 || length < 0) return kLogBadArgument;
    char head[kLogHeadSize];
    std::string line(head, static_cast<std::size_t>(GetLogHead(head, tag)));
    line.append(buffer + offset, static_cast<std::size_t>(length));
    // The descriptor appends, so every record lands at the end of the file.
    Encode_fwrite(line.data(), static_cast<int>(line.size()));
    return kLogWritten;
}

}  // namespace kocore
