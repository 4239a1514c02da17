// Image cache files and the size-targeted conversion.
//
// The conversion hands the PNG to the compressor and waits on a condition for
// its single answer. The answer may come at once on this thread (the done flag
// is checked before waiting, so nothing waits then) or later on a background
// thread. A compressor that drops its completion without calling it releases
// the waiter too, with empty data, instead of blocking it for ever.
#include "Biz/Util/FileMangeHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/interfaces/IImageCodec.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace ko {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileMangeCrashFileName = "zantomacko";

std::string fileMangeFolder(const char* relative) {
    const fs::path dir = Paths::cacheDir() / relative;
    std::error_code ec;
    fs::create_directories(dir, ec);  // a failure shows when a file is written there
    std::string path = dir.string();
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The extension of an image type, none for a type without one.
const char* fileMangeExtension(IImageCodec::ImageType type) {
    switch (type) {
        case IImageCodec::kBMP:
            return "bmp";
        case IImageCodec::kGIF:
            return "gif";
        case IImageCodec::kJPEG:
            return "jpg";
        case IImageCodec::kPSD:
            return "psd";
        case IImageCodec::kIFF:
            return "iff";
        case IImageCodec::kWebP:
            return "webp";
        case IImageCodec::kICO:
            return "icon";
        case IImageCodec::kTIFF:
            return "tiff";
        case IImageCodec::kPNG:
            return "png";
        case IImageCodec::kJPEG2000:
            return "jp2";
        default:
            return nullptr;
    }
}

IImageCodec::ImageType fileMangeTypeOf(std::string_view data) {
    const auto codec = imageCodec();
    return codec ? codec->getImageType(std::string(data)) : IImageCodec::kUnknown;
}

// Writes through a temporary sibling renamed over the file, so a reader never
// sees half a file and a failed write leaves the old file (or none).
bool fileMangeWrite(const std::string& path, std::string_view data) {
    std::string temp = path + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::string fileMangeSizeLine(const char* what, std::string_view data) {
    return std::string(what) + " File: fileSize=" + std::to_string(data.size()) +
           ", MD5=" + (data.empty() ? std::string("Nill") : DataIMNET::MD5(data));
}

// The compressor's answer, shared between the waiting caller and the
// completion. Dropping the last copy of the completion unanswered counts as
// an empty answer.
struct FileMangeAnswer {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::string result;

    void finish(std::string data) {
        {
            std::lock_guard guard(lock);
            if (done) return;
            result = std::move(data);
            done = true;
        }
        changed.notify_all();
    }
};

struct FileMangeAnswerGuard {
    explicit FileMangeAnswerGuard(std::shared_ptr<FileMangeAnswer> a) : answer(std::move(a)) {}
    FileMangeAnswerGuard(const FileMangeAnswerGuard&) = delete;
    FileMangeAnswerGuard& operator=(const FileMangeAnswerGuard&) = delete;
    ~FileMangeAnswerGuard() { answer->finish({}); }
    std::shared_ptr<FileMangeAnswer> answer;
};

std::string fileMangeCompress(IImageCompressor& compressor, const std::string& png, std::int64_t limit) {
    auto answer = std::make_shared<FileMangeAnswer>();
    {
        auto guard = std::make_shared<FileMangeAnswerGuard>(answer);
        compressor.lubanImageCompressWithImageData(
            png, static_cast<double>(limit), [guard](std::string data) {
                KO_LOG(LogHelper::kError, fileMangeSizeLine("Success to compress", data));
                guard->answer->finish(std::move(data));
            });
    }
    std::unique_lock lock(answer->lock);
    answer->changed.wait(lock, [&] { return answer->done; });
    return std::move(answer->result);
}

// Compresses under the limit and writes the result into `folder` by its MD5
// with the extension "png"; none for no image or a failed write.
std::optional<std::string> fileMangeConvert(std::string_view data, bool customFolder) {
    const std::string result =
        FileMangeHelper::compressedImageDataByLubanStrategy(data, FileMangeHelper::kImageSizeLimit);
    if (result.empty()) return std::nullopt;  // no image: already logged
    const std::string md5 = DataIMNET::MD5(result);
    const std::string path = customFolder ? FileMangeHelper::getKoLocalCustomImagePathByMD5(md5, "png")
                                          : FileMangeHelper::GetKoLocalImagePathByMD5(md5, "png");
    if (!fileMangeWrite(path, result)) {
        KO_LOG(LogHelper::kError, "Failed to write to File: strPath=" + path +
                                      ", fileSize=" + std::to_string(result.size()) + ", MD5=" + md5);
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::string FileMangeHelper::GetKoImageDir() {
    return fileMangeFolder("Share/images/");
}

std::string FileMangeHelper::getKoCustomImageDir() {
    return fileMangeFolder("Share/emotions/");
}

std::string FileMangeHelper::getCrashFilePath() {
    return fileMangeFolder("CrashReport/") + kFileMangeCrashFileName;
}

std::string FileMangeHelper::GetKoLocalImagePathByMD5(std::string_view md5, std::string_view ext) {
    return GetKoImageDir() + std::string(md5) + "." + std::string(ext);
}

std::string FileMangeHelper::getKoLocalCustomImagePathByMD5(std::string_view md5, std::string_view ext) {
    return getKoCustomImageDir() + std::string(md5) + "." + std::string(ext);
}

std::string FileMangeHelper::GetKoTmpImagePathByTime() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::defaultClock()->wallNow().time_since_epoch());
    return GetKoImageDir() + std::to_string(static_cast<unsigned long long>(seconds.count())) + ".png";
}

std::optional<std::string> FileMangeHelper::SaveImageDataToImageCacheFolder(std::string_view data) {
    if (data.empty()) return std::nullopt;
    const char* ext = fileMangeExtension(fileMangeTypeOf(data));
    const std::string md5 = DataIMNET::MD5(data);
    const std::string path = ext ? GetKoLocalImagePathByMD5(md5, ext) : GetKoImageDir() + md5;
    if (!fileMangeWrite(path, data)) {
        KO_LOG(LogHelper::kError, "Failed to write to File: strPath=" + path +
                                      ", fileSize=" + std::to_string(data.size()) + ", MD5=" + md5);
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> FileMangeHelper::ConvertTIFFDataToLocalPng(std::string_view data) {
    if (data.empty()) return std::nullopt;
    return fileMangeConvert(data, false);
}

std::optional<std::string> FileMangeHelper::ConvertImageToCustomImage(std::string_view data) {
    if (data.empty()) return std::nullopt;
    const bool large = static_cast<std::int64_t>(data.size()) > kImageSizeLimit;
    if (!large && fileMangeTypeOf(data) != IImageCodec::kTIFF) return std::nullopt;
    return fileMangeConvert(data, true);
}

std::string FileMangeHelper::compressedImageDataByLubanStrategy(std::string_view data,
                                                                std::int64_t expectedSize) {
    const auto codec = imageCodec();
    std::string result;
    if (!codec) {
        KO_LOG(LogHelper::kError, "no image codec installed");
    } else if (auto png = codec->pngData(std::string(data))) {
        result = std::move(*png);
    }
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(expectedSize, 0));
    if (!result.empty() && result.size() >= limit) {
        KO_LOG(LogHelper::kError, fileMangeSizeLine("Begin to compress", result));
        if (const auto compressor = imageCompressor()) {
            result = fileMangeCompress(*compressor, result, expectedSize);
        } else {
            KO_LOG(LogHelper::kError, "no image compressor installed");
        }
    }
    if (result.empty() || result.size() >= limit) {
        KO_LOG(LogHelper::kError, fileMangeSizeLine("Failed to compress", result));
    }
    return result;
}

std::uint64_t FileMangeHelper::fileSizeAtPath(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return 0;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

std::optional<std::string> FileMangeHelper::fileDataAtPath(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

bool FileMangeHelper::createDirectoryIfNotExitsWithPath(const std::string& path, Error* error) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (fs::is_directory(status)) return true;
    if (fs::exists(status)) {
        if (error) *error = Error("FileMangeHelper", 1, "not a folder: " + path);
        return false;
    }
    if (path.empty() || !fs::create_directories(path, ec) || ec) {
        if (error) *error = Error("FileMangeHelper", 2, "cannot create " + path + ": " + ec.message());
        return false;
    }
    return true;
}

}  // namespace ko
