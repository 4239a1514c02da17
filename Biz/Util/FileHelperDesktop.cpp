// The desktop-facing file helpers: the small JPEG thumbnail (drawn by the
// installed image codec) and showing a file in the file manager.
//
// Showing a file opens the folder that holds it with "xdg-open", never the
// file itself: xdg-open hands a file to its default application, and for a
// received script or launcher that would run it. The program is started from
// an argument vector (no shell) on a thread of its own, because xdg-open may
// stay until the file manager it started has ended.
#include "Biz/Util/FileHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DesktopOpen.h"
#include "Biz/interfaces/IImageCodec.h"
#include "platform/Hex.h"
#include "platform/Subprocess.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

namespace ko {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileDesktopUrlScheme = "file://";

// "file:///a%20b" -> "/a b"; anything else is a path already.
std::string fileDesktopPathOf(const std::string& fileUrl) {
    if (fileUrl.compare(0, kFileDesktopUrlScheme.size(), kFileDesktopUrlScheme) != 0) return fileUrl;
    std::string path;
    for (std::size_t i = kFileDesktopUrlScheme.size(); i < fileUrl.size(); ++i) {
        const bool escaped = fileUrl[i] == '%' && i + 2 < fileUrl.size();
        const int high = escaped ? Hex::digitValue(fileUrl[i + 1]) : -1;
        const int low = escaped ? Hex::digitValue(fileUrl[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            path += static_cast<char>(high << 4 | low);
            i += 2;
        } else {
            path += fileUrl[i];
        }
    }
    if (path.compare(0, 10, "localhost/") == 0) path.erase(0, 9);
    return path;
}

bool fileDesktopReachable(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

}  // namespace

std::optional<std::string> FileHelper::imageThumb(const std::string& image) {
    const auto codec = imageCodec();
    if (!codec) {
        KO_LOG(LogHelper::kError, "imageThumb: no image codec installed");
        return std::nullopt;
    }
    const auto size = codec->pixelSize(image);
    if (!size || size->width <= 0 || size->height <= 0) return std::nullopt;
    const double ratio = static_cast<double>(size->width) / static_cast<double>(size->height);
    IImageCodec::PixelSize thumb{kThumbSide, kThumbSide};
    // A very long strip would round to zero pixels across; keep one.
    if (ratio > 1)
        thumb.height = std::max(1, static_cast<int>(kThumbSide / ratio));
    else
        thumb.width = std::max(1, static_cast<int>(kThumbSide * ratio));
    return codec->jpegData(image, thumb);
}

bool FileHelper::activeFileUrlOnFinder(const std::string& fileUrl, const Opener& opener) {
    const auto path = fileDesktopPathOf(fileUrl);
    const auto show = [&](const std::string& target) {
        if (opener) opener(target);
    };
    if (fileDesktopReachable(path)) {
        show(path);
        return true;
    }
    const auto folder = directoryAtPath(path);
    if (fileDesktopReachable(folder)) {
        show(folder);
        return true;
    }
    show(path);
    return false;
}

bool FileHelper::revealWithXdgOpen(const std::string& path) {
    std::error_code ec;
    auto folder = fs::is_directory(path, ec) ? path : directoryAtPath(path);
    if (folder.empty()) folder = ".";
    // A name starting with "-" would read as an option.
    if (folder.front() == '-') folder = "./" + folder;
    return openWithDesktop(folder);
}

}  // namespace ko
