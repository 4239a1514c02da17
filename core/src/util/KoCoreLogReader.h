// kocore::KoCoreLogReader: reads the core's encrypted log files (the format of
// KoCoreLogFile.h) back into lines, for tools and tests.
//
// How pieces become lines: the writer cuts a line into 256-byte pieces and only
// a line's last piece can be shorter. A record of fewer than 512 hexadecimal
// characters is such a last piece and ends in PKCS#7 padding. A record of
// exactly 512 is either a full 256-byte piece (the writer cut its padding
// block off) or a last piece of 240 to 255 bytes with its padding; the reader
// takes it for the latter when it ends in valid padding (n bytes of value n,
// 1 <= n <= 16). A full piece is misread only when its text ends that way, for
// example in one 0x01 byte or in ten line feeds; log text practically never
// does. A line whose length is a multiple of 256 has no short piece; its end
// is found where the next piece begins with a line head ("\n" and a
// "YYYY-MM-DD hh:mm:ss.mmm " stamp) or at the end of the file. A record of
// length 0 (one the writer could not encrypt) carries nothing and is skipped.
//
// Thread affinity: none; a stateless reader, safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kocore {

// A stateless reader; safe from any thread.
class KoCoreLogReader {
public:
    enum ErrorCode : int {
        kOk = 0,
        kUnreadableFile = 1,   // the file cannot be opened or read
        kTruncatedRecord = 2,  // the data ends inside a record
        kRecordTooLong = 3,    // a record's length passes 512
        kNotHex = 4,           // a record holds something else than lowercase hexadecimal digits
        kNotWholeBlocks = 5,   // a record is not whole 16-byte cipher blocks
        kBadPadding = 6,       // a short piece does not end in valid PKCS#7 padding
        kKeyUnavailable = 7,   // the deployment has no usable log key
    };

    struct Result {
        // The lines in file order, each without its leading line feed. On an
        // error the line it interrupted ends the list, as far as it was read.
        std::vector<std::string> lines;
        int error = kOk;
        std::string message;             // what went wrong and where, for people
        std::size_t offset = 0;          // byte offset of the record that failed
        std::size_t skippedRecords = 0;  // empty records passed over
        bool ok() const { return error == kOk; }
    };

    // Decodes the bytes of a log file; stops at the first bad record.
    static Result read(std::string_view bytes);
    // Reads and decodes one log file.
    static Result readFile(const std::filesystem::path& file);
};

}  // namespace kocore
