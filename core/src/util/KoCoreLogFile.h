// The core's own encrypted log file.
//
// A file is nothing but records: a 32-bit little-endian length L (at most 512)
// and L lowercase hexadecimal characters, the fixed-key AES cipher text
// (util/Cipher.h) of one piece of a line. A line is cut into 256-byte pieces;
// a piece of exactly 256 bytes keeps no padding block (512 characters), a
// shorter one ends in its PKCS#7 padding. A line reads
//
//   "\n" "2019-01-02 03:04:05.678" " " tag " " "[" pid in hex "]" " {kocore} " message
//
// and files are named "kocore_20190102030405678.log" (local time) in the log
// directory. A file is replaced by a fresh one once it passes its size limit or
// when a write to it fails; old files stay.
//
// Every function here takes the log-file lock (a recursive mutex: the level
// functions hold it while they call in), so all are safe from any thread.
//
// Thread affinity: any thread; every function takes the log-file lock.
#pragma once

#include <chrono>
#include <mutex>

namespace kocore {

// Sizes of the file format and its buffers.
constexpr int kLogHeadSize = 64;        // GetLogHead's buffer; the head is cut to 63 characters
constexpr int kLogFileNameSize = 1024;  // GetKocoreLogFileName's buffer
constexpr int kLogPieceSize = 256;      // bytes of a line per record
constexpr int kLogRecordHexMax = 512;   // hexadecimal characters per record at most
constexpr long long kLogMinSizeLimit = 10240;
constexpr long long kLogDefaultSizeLimit = 9437184;

// Write2file's results.
enum KoCoreLogFileResult : int {
    kLogWritten = 0,
    kLogNoFile = -1,       // no file is open: the caller picks another sink
    kLogBadArgument = -2,  // nothing written
};

// The lock that guards the file, its directory and size limit. Taken before
// the callback lock, never after it.
std::recursive_mutex& KoCoreLogFileLock();

// Writes the line head for the current local time and tag into head (at least
// kLogHeadSize bytes), cut to 63 characters; returns its length.
int GetLogHead(char* head, int tag);

// Writes dir + "/" (unless dir ends in "/" or "\") + "kocore_" + local time
// with milliseconds + ".log" into name (kLogFileNameSize bytes). False, with
// nothing written, when dir is missing or empty or the name would not fit.
bool GetKocoreLogFileName(const char* dir, char* name);

// Closes the current file, sets the size limit to max(maxSize, 10,240), keeps
// dir for later files, opens a new file named for the current time and writes
// its first line: the head with tag 64 and firstLine. A name that is taken
// moves on by a millisecond, so an existing file is never overwritten. False
// when no file could be opened; lines then go to the callback or standard
// output.
bool OpenKoCoreLogFile(const char* dir, long long maxSize, const char* firstLine);

// Closes the current file, if any; later lines go to the callback or
// standard output until a file is opened again.
void CloseKoCoreLogFile();

// Appends length bytes of text as records: 256-byte pieces, each cut at its
// first zero byte. Does nothing when no file is open.
void Encode_fwrite(const char* text, int length);

// Writes one line: the head for tag followed by length bytes of buffer from
// offset. Returns a KoCoreLogFileResult.
int Write2file(int tag, const char* buffer, int offset, int length);

// The clock of file names, line heads and GetNowTime1; nullptr restores the
// system clock. For tests: lets them fix the time instead of waiting for it.
using KoCoreLogClock = std::chrono::system_clock::time_point (*)();
void SetKoCoreLogClock(KoCoreLogClock clock);
std::chrono::system_clock::time_point KoCoreLogNow();

// A moment in local time, as file names and line heads print it.
struct KoCoreLocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
KoCoreLocalTime KoCoreLocalTimeOf(std::chrono::system_clock::time_point when);

}  // namespace kocore
