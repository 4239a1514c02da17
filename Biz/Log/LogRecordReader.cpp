// Splitting of length-prefixed log records. The only fault the framing can
// show is a record cut short (a file copied while it was written, or a disk
// that filled up); every record before it is kept, and the message names the
// record and its byte offset. Lengths are checked against the bytes left
// before anything is allocated, so a corrupt length cannot ask for gigabytes.
#include "Biz/Log/LogRecordReader.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace ko {

LogRecordReader::Result LogRecordReader::read(std::string_view bytes) {
    Result result;
    std::size_t offset = 0;
    for (std::size_t index = 0; offset < bytes.size(); ++index) {
        const std::size_t left = bytes.size() - offset;
        std::string what;
        if (left < 4) {
            what = "cut inside its length (" + std::to_string(left) + " of 4 bytes)";
        } else {
            std::uint32_t length = 0;
            for (int i = 0; i < 4; ++i)
                length |= std::uint32_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
            if (left - 4 >= length) {
                result.records.emplace_back(bytes.substr(offset + 4, length));
                offset += 4 + std::size_t(length);
                continue;
            }
            what = "cut after " + std::to_string(left - 4) + " of " + std::to_string(length) + " bytes";
        }
        result.error = kTruncatedRecord;
        result.offset = offset;
        result.message =
            "record " + std::to_string(index) + " at byte " + std::to_string(offset) + ": " + what;
        break;
    }
    return result;
}

LogRecordReader::Result LogRecordReader::readFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::ifstream in;
    if (!std::filesystem::is_directory(file, ec)) in.open(file, std::ios::binary);
    if (!in.is_open()) {
        Result result;
        result.error = kUnreadableFile;
        result.message = "cannot open " + file.string();
        return result;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Result result;
        result.error = kUnreadableFile;
        result.message = "cannot read " + file.string();
        return result;
    }
    return read(bytes);
}

}  // namespace ko
