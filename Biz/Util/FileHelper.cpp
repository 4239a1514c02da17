// The shared file operations: sizes, existence, the clash rule, and copy,
// move and save. Digests, the thumbnail and revealing a file are in
// FileHelperDigest.cpp and FileHelperDesktop.cpp.
//
// Every path goes straight to a system call or std::filesystem with an error
// code; a failed copy or move removes the partial destination it made, and a
// save goes through a temporary file and a rename, so a failure never leaves
// half a file where the caller asked for one.
#include "Biz/Util/FileHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/FileSystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace ko {

namespace {

namespace fs = std::filesystem;

constexpr int kFileHelperMaxRenameIndex = 10000;
constexpr std::string_view kFileHelperUrlScheme = "file://";

std::string fileHelperStripScheme(std::string path) {
    for (auto at = path.find(kFileHelperUrlScheme); at != std::string::npos;
         at = path.find(kFileHelperUrlScheme, at))
        path.erase(at, kFileHelperUrlScheme.size());
    return path;
}

// Anything at the path, a dangling link included: never written over by accident.
bool fileHelperAnythingAt(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

std::error_code fileHelperErrno() {
    return std::error_code(errno, std::generic_category());
}

std::string fileHelperJoin(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A name for the temporary file of an atomic save beside `target`; short, so
// a target name near the length limit still has room for it.
std::string fileHelperTempName(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return fileHelperJoin(FileHelper::directoryAtPath(target), ".ko-save-" + std::to_string(random()));
}

// Writes all of `data` to `target` through a temporary file in the same
// folder and a rename, so a failed write leaves `target` as it was. A file or
// link at `target` is replaced by the rename itself; anything else there (a
// folder) is removed only once the new bytes are safely on disk, its removal
// error kept in `removalError`. The file gets the usual mode (0666 less umask).
std::error_code fileHelperWriteAtomically(std::string_view data, const std::string& target,
                                          std::optional<Error>& removalError) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = fileHelperTempName(target);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fileHelperErrno();
    }
    if (fd < 0) return std::make_error_code(std::errc::file_exists);
    std::error_code ec;
    std::size_t written = 0;
    while (!ec && written < data.size()) {
        const auto n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ec = n < 0 ? fileHelperErrno() : std::make_error_code(std::errc::io_error);
        else
            written += static_cast<std::size_t>(n);
    }
    if (!ec && ::fsync(fd) != 0) ec = fileHelperErrno();
    if (::close(fd) != 0 && !ec) ec = fileHelperErrno();
    if (!ec) {
        std::error_code statusError;
        const auto status = fs::symlink_status(target, statusError);
        if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
            std::error_code removal;
            fs::remove_all(target, removal);
            if (removal) removalError = fileSystemError(removal, target);
        }
    }
    if (!ec && ::rename(temp.c_str(), target.c_str()) != 0) ec = fileHelperErrno();
    if (ec) ::unlink(temp.c_str());
    return ec;
}

// Copies a file, link or folder tree. When the destination was free before,
// whatever a failed copy made there is removed again; something that was
// already there is never touched.
std::error_code fileHelperCopy(const std::string& from, const std::string& to) {
    const bool wasFree = !fileHelperAnythingAt(to);
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec && wasFree) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
    }
    return ec;
}

std::error_code fileHelperMove(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec != std::errc::cross_device_link) return ec;
    // Another volume: copy, then remove the source only once the copy is whole.
    ec = fileHelperCopy(from, to);
    if (!ec) fs::remove_all(from, ec);
    return ec;
}

bool fileHelperSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

enum class FileHelperTransfer { kCopy, kMove, kSave };

void fileHelperTransfer(FileHelperTransfer kind, const std::string& fromPath, std::string_view data,
                        const std::string& toPath, bool overwrite, const FileHelper::Completion& callback) {
    const auto complete = [&](std::optional<std::string> path, std::optional<Error> error) {
        if (callback) callback(std::move(path), std::move(error));
    };
    if (kind != FileHelperTransfer::kSave && !fileHelperAnythingAt(fromPath)) {
        complete(std::nullopt, Error(FileHelper::kFromPathNotExistDomain, -1));
        return;
    }
    if (toPath.empty()) {
        complete(std::nullopt, fileSystemError(std::make_error_code(std::errc::invalid_argument), toPath));
        return;
    }
    const auto folder = FileHelper::directoryAtPath(toPath);
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec)) {
            complete(std::nullopt, Error(FileHelper::kCreateToPathDirFailedDomain, -1));
            return;
        }
    }
    auto target = toPath;
    std::optional<Error> removalError;
    if (fileHelperAnythingAt(target)) {
        if (!overwrite) {
            target = FileHelper::reNameToPath(target);
        } else if (kind == FileHelperTransfer::kSave) {
            // The write replaces the old item once the new bytes are on disk.
        } else if (fileHelperSameFile(fromPath, target)) {
            complete(target, std::nullopt);  // replacing a file by itself: nothing to do
            return;
        } else {
            fs::remove_all(target, ec);
            if (ec) removalError = fileSystemError(ec, target);
        }
    }
    switch (kind) {
        case FileHelperTransfer::kCopy:
            ec = fileHelperCopy(fromPath, target);
            break;
        case FileHelperTransfer::kMove:
            ec = fileHelperMove(fromPath, target);
            break;
        case FileHelperTransfer::kSave:
            ec = fileHelperWriteAtomically(data, target, removalError);
            break;
    }
    if (ec) {
        // A destination that could not be removed is why the write failed.
        complete(std::nullopt, removalError ? *removalError : fileSystemError(ec, target));
        return;
    }
    complete(target, std::nullopt);
}

}  // namespace

std::int64_t FileHelper::getFileSize(const std::string& path) {
    const auto file = fileHelperStripScheme(path);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            KO_LOG(LogHelper::kWarning, "获取文件不存在:" + file);
        else
            KO_LOG(LogHelper::kError, "Failed to get the size of file: " + file + " - " +
                                          std::to_string(code) + ", " + kPosixErrorDomain);
        return 0;
    }
    if (S_ISDIR(info.st_mode)) {
        KO_LOG(LogHelper::kError, "Failed to get the size of file: " + file + " - " + std::to_string(EISDIR) +
                                      ", " + kPosixErrorDomain);
        return 0;
    }
    if (info.st_size == 0) {
        KO_LOG(LogHelper::kWarning, "获取文件大小为0:" + file);
        return 0;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::int64_t FileHelper::getPathFreeSize(const std::string& path) {
    struct statvfs info {};
    if (path.empty() || ::statvfs(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

bool FileHelper::isRunableFile(const std::string& path) {
    auto extension = fs::path(path).extension().string();
    if (extension.size() < 2) return false;
    extension.erase(0, 1);
    for (auto& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == "command" || extension == "terminal";
}

void FileHelper::copyFileFromPath(const std::string& fromPath, const std::string& toPath, bool overwrite,
                                  const Completion& callback) {
    fileHelperTransfer(FileHelperTransfer::kCopy, fromPath, {}, toPath, overwrite, callback);
}

void FileHelper::cutFileFromPath(const std::string& fromPath, const std::string& toPath, bool overwrite,
                                 const Completion& callback) {
    fileHelperTransfer(FileHelperTransfer::kMove, fromPath, {}, toPath, overwrite, callback);
}

void FileHelper::saveDataToPath(std::string_view data, const std::string& toPath, bool overwrite,
                                const Completion& callback) {
    fileHelperTransfer(FileHelperTransfer::kSave, {}, data, toPath, overwrite, callback);
}

std::string FileHelper::reNameToPath(const std::string& path) {
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto folder = directoryAtPath(trimmed);
    const fs::path name = fs::path(trimmed).filename();
    auto extension = name.extension().string();
    auto base = name.stem().string();
    if (extension == ".") {  // "a." has no extension: its base is "a."
        base = name.string();
        extension.clear();
    }
    for (int i = 1; i <= kFileHelperMaxRenameIndex; ++i) {
        const auto candidate = fileHelperJoin(folder, base + "-" + std::to_string(i) + extension);
        if (!fileHelperAnythingAt(candidate)) return candidate;
    }
    return path;
}

bool FileHelper::isExistsAtPath(const std::string& path) {
    const auto file = fileHelperStripScheme(path);
    std::error_code ec;
    return !file.empty() && fs::exists(file, ec);
}

bool FileHelper::isFileMd5Exists(const std::string& md5, const std::string& path) {
    if (!isExistsAtPath(path)) return false;
    const auto digest = md5HashOfFileAtPath(path);
    return digest && *digest == md5;
}

std::string FileHelper::directoryAtPath(const std::string& path) {
    auto trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    auto folder = trimmed.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool FileHelper::removeItemAtPath(const std::string& path, Error* error) {
    std::error_code ec;
    if (!fileHelperAnythingAt(path)) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        fs::remove_all(path, ec);
    }
    if (ec && error) *error = fileSystemError(ec, path);
    return !ec;
}

bool FileHelper::createDirectoryAtPath(const std::string& path, Error* error) {
    std::error_code ec;
    if (path.empty())
        ec = std::make_error_code(std::errc::invalid_argument);
    else
        fs::create_directories(path, ec);
    if (!ec && !fs::is_directory(path, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec && error) *error = fileSystemError(ec, path);
    return !ec;
}

}  // namespace ko
