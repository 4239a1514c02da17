// gzip compression with zlib and the logging of its failures; decompression
// is the shared routine in platform/Gunzip.
#include "Biz/Util/LFCGzipUtility.h"

#include "Biz/Log/LogHelper.h"
#include "platform/Gunzip.h"

#include <zlib.h>

namespace ko {

namespace {

constexpr const char* kLFCGzipFunction = "LFCGzipUtility::gzipData";
constexpr int kLFCGzipWindowBits = 31;  // 15 | 16: 32 KiB window, gzip header and trailer
constexpr int kLFCGzipMemLevel = 8;
// zlib counts in 32-bit units: larger input is refused (and logged) rather than cut.
constexpr std::size_t kLFCGzipMaxInput = 0xFFFFFFFFu / 2;

std::string lfcGzipFailure(const char* what, const z_stream& stream, const char* text) {
    std::string line = std::string(kLFCGzipFunction) + ": " + what + " \"" + text + "\" Message: \"";
    line += stream.msg ? stream.msg : "(null)";
    line += "\"";
    return line;
}

}  // namespace

const char* LFCGzipUtility::initErrorText(int code) {
    switch (code) {
        case Z_VERSION_ERROR:
            return "The version of zlib.h and the version of the library linked do not match.";
        case Z_MEM_ERROR:
            return "Insufficient memory.";
        case Z_STREAM_ERROR:
            return "Invalid parameter passed in to function.";
        default:
            return "Unknown error code.";
    }
}

const char* LFCGzipUtility::deflateErrorText(int code) {
    switch (code) {
        case Z_VERSION_ERROR:
            return "The version of zlib.h and the version of the library linked do not match.";
        case Z_BUF_ERROR:
            return "Ran out of output buffer for writing compressed bytes.";
        case Z_MEM_ERROR:
            return "Memory could not be allocated for processing.";
        case Z_DATA_ERROR:
            return "The deflate data was invalid or incomplete.";
        case Z_STREAM_ERROR:
            return "The stream state was inconsistent (e.g., next_in or next_out was NULL).";
        case Z_ERRNO:
            return "Error occured while reading file.";
        default:
            return "Unknown error code.";
    }
}

std::optional<std::string> LFCGzipUtility::gzipData(std::string_view data) {
    if (data.empty()) {
        KO_LOG(LogHelper::kError,
               std::string(kLFCGzipFunction) + ": Error: Can't compress an empty or null NSData object.");
        return std::nullopt;
    }
    if (data.size() > kLFCGzipMaxInput) {
        KO_LOG(LogHelper::kError, std::string(kLFCGzipFunction) + ": Error: " + std::to_string(data.size()) +
                                      " B is more than one gzip call compresses.");
        return std::nullopt;
    }
    z_stream stream{};
    int status = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kLFCGzipWindowBits,
                              kLFCGzipMemLevel, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) {
        KO_LOG(LogHelper::kWarning, lfcGzipFailure("deflateInit2() Error:", stream, initErrorText(status)));
        return std::nullopt;
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    do {
        status = deflate(&stream, Z_FINISH);
    } while (status == Z_OK);
    if (status != Z_STREAM_END) {
        KO_LOG(LogHelper::kWarning,
               lfcGzipFailure("zlib error while attempting compression:", stream, deflateErrorText(status)));
        deflateEnd(&stream);
        return std::nullopt;
    }
    deflateEnd(&stream);
    out.resize(stream.total_out);
    KO_LOG(LogHelper::kDebug, std::string(kLFCGzipFunction) + ": Compressed file from " +
                                  std::to_string(data.size()) + " B to " + std::to_string(out.size()) + " B");
    return out;
}

std::optional<std::string> LFCGzipUtility::ungzipData(std::string_view data, std::size_t maxOutputBytes) {
    if (data.empty()) return std::string();
    return gunzip(data, maxOutputBytes);
}

}  // namespace ko
