// ko::LogRecordReader: reads the application's rolling log files (and any file
// in the same framing) back into their records, for tools and tests.
//
// A file is a plain sequence of records from offset 0: a 4-byte unsigned
// length N in little-endian byte order, then N bytes of payload. The reader
// returns the payloads exactly as stored; turning them into text (the log
// entry point scrambles its lines) is the caller's business.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

// A stateless reader; safe from any thread.
class LogRecordReader {
public:
    enum ErrorCode : int {
        kOk = 0,
        kUnreadableFile = 1,   // the file cannot be opened or read
        kTruncatedRecord = 2,  // the data ends inside a record's length or payload
    };

    struct Result {
        std::vector<std::string> records;  // payloads in file order, up to the first bad record
        int error = kOk;
        std::string message;     // what went wrong and where, for people
        std::size_t offset = 0;  // byte offset of the record that failed
        bool ok() const { return error == kOk; }
    };

    // Splits bytes into records; stops at the first record cut short.
    static Result read(std::string_view bytes);
    // Reads and splits one file.
    static Result readFile(const std::filesystem::path& file);
};

}  // namespace ko
