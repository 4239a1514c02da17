// ko::FileMangeHelper: the fixed folders of the shared image cache, the
// custom-emotion cache and the crash reports, image files named by the MD5 of
// their bytes, and the conversion of pasted or dropped image data into a file
// under a size limit (rendered as PNG, shrunk by the images subsystem's
// compressor when too large). Used by the chat editor, the screenshot tool,
// the emotion manager and crash capture.
//
// Folders lie under ko::Paths::cacheDir(): "Share/images/", "Share/emotions/"
// and "CrashReport/"; each is created when asked for (a failure to create it
// is ignored here and shows when a file is written) and returned with a
// trailing "/". Decoding and compression go through ko::imageCodec() and
// ko::imageCompressor() (Biz/interfaces/IImageCodec.h).
//
// Thread affinity: stateless; safe from any thread. The size-targeted
// conversions block their caller until the compressor has answered.
#pragma once

#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class FileMangeHelper {
public:
    // The size limit of the conversions: 1 MiB.
    static constexpr std::int64_t kImageSizeLimit = 1048576;

    FileMangeHelper() = delete;

    // --- Folders and names ----------------------------------------------------
    static std::string GetKoImageDir();
    static std::string getKoCustomImageDir();
    // The crash folder followed by "zantomacko".
    static std::string getCrashFilePath();
    // "<folder><md5>.<ext>" in the shared image cache or the custom-emotion
    // cache; nothing is written.
    static std::string GetKoLocalImagePathByMD5(std::string_view md5, std::string_view ext);
    static std::string getKoLocalCustomImagePathByMD5(std::string_view md5, std::string_view ext);
    // "<shared image folder><seconds since 1970>.png", the time taken from
    // ko::Clock::defaultClock().
    static std::string GetKoTmpImagePathByTime();

    // --- Writing image files --------------------------------------------------
    // Writes the data atomically into the shared image cache, named by its
    // lower-case MD5 and the extension of its image type (no extension for a
    // type the codec does not know); the path, or none when the write failed
    // or there is no data.
    static std::optional<std::string> SaveImageDataToImageCacheFolder(std::string_view data);
    // The data made a PNG under the size limit in the shared image cache; the
    // path, or none for no data, data that is no image, or a failed write.
    static std::optional<std::string> ConvertTIFFDataToLocalPng(std::string_view data);
    // As ConvertTIFFDataToLocalPng() into the custom-emotion cache, for data
    // over the size limit or TIFF data; none when no conversion is needed
    // (the caller keeps its data) or when it failed.
    static std::optional<std::string> ConvertImageToCustomImage(std::string_view data);
    // The image rendered as PNG and, when that is at least `expectedSize`
    // bytes, shrunk by the compressor (waiting for its answer). The result is
    // returned even when still too large; data that is no image gives empty
    // data. Both failures are logged.
    static std::string compressedImageDataByLubanStrategy(std::string_view data, std::int64_t expectedSize);

    // --- Files ----------------------------------------------------------------
    // The size of the file, 0 when there is none.
    static std::uint64_t fileSizeAtPath(const std::string& path);
    // The file's bytes, or none.
    static std::optional<std::string> fileDataAtPath(const std::string& path);
    // Creates the folder with its parents when nothing is at `path`; false,
    // with `error` set when given, when that fails.
    static bool createDirectoryIfNotExitsWithPath(const std::string& path, Error* error);
};

}  // namespace ko
