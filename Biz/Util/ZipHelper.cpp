// Archive writing over libarchive: the entries of a tree are read from disk
// with archive_read_disk (ownership, modes, times and link targets as stored
// on disk) and written in name order, so equal trees give equal entry lists.
// Paths are never handed to a shell.
#include "Biz/Util/ZipHelper.h"

#include "Biz/Log/LogHelper.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace ko {

namespace {

namespace fs = std::filesystem;

enum class ZipHelperFormat { kZip, kTarGz };

struct ZipHelperEntry {
    fs::path diskPath;
    std::string name;  // the path inside the archive, '/'-separated
};

struct ZipHelperArchiveCloser {
    void operator()(archive* a) const {
        if (a) archive_write_free(a);
    }
};
struct ZipHelperDiskCloser {
    void operator()(archive* a) const {
        if (a) archive_read_free(a);
    }
};
struct ZipHelperEntryCloser {
    void operator()(archive_entry* e) const {
        if (e) archive_entry_free(e);
    }
};

// Every entry below `dir` (depth first, names sorted), named relative to
// `prefix`; false when the tree cannot be read.
bool zipHelperCollect(const fs::path& dir, const std::string& prefix, std::vector<ZipHelperEntry>& out,
                      const fs::path& skip) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        children.push_back(it->path());
    }
    if (ec) return false;
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        if (!skip.empty() && fs::equivalent(child, skip, ec)) continue;
        const std::string name = prefix + child.filename().string();
        out.push_back({child, name});
        if (fs::is_directory(fs::symlink_status(child, ec)) &&
            !zipHelperCollect(child, name + "/", out, skip)) {
            return false;
        }
    }
    return true;
}

bool zipHelperCopyData(const fs::path& path, archive* writer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 || archive_write_data(writer, buffer, static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

bool zipHelperWrite(const std::vector<ZipHelperEntry>& entries, ZipHelperFormat format,
                    const std::string& target) {
    std::unique_ptr<archive, ZipHelperArchiveCloser> writer(archive_write_new());
    std::unique_ptr<archive, ZipHelperDiskCloser> disk(archive_read_disk_new());
    if (!writer || !disk) return false;
    if (format == ZipHelperFormat::kZip) {
        archive_write_set_format_zip(writer.get());
    } else {
        archive_write_set_format_pax_restricted(writer.get());
        archive_write_add_filter_gzip(writer.get());
    }
    archive_read_disk_set_symlink_physical(disk.get());
    archive_read_disk_set_standard_lookup(disk.get());
    if (archive_write_open_filename(writer.get(), target.c_str()) != ARCHIVE_OK) {
        KO_LOG(LogHelper::kError, std::string("archive open failed: ") + archive_error_string(writer.get()));
        return false;
    }
    for (const auto& item : entries) {
        std::unique_ptr<archive_entry, ZipHelperEntryCloser> entry(archive_entry_new());
        archive_entry_copy_sourcepath(entry.get(), item.diskPath.c_str());
        if (archive_read_disk_entry_from_file(disk.get(), entry.get(), -1, nullptr) != ARCHIVE_OK) {
            KO_LOG(LogHelper::kError, "archive cannot read " + item.diskPath.string());
            return false;
        }
        archive_entry_copy_pathname(entry.get(), item.name.c_str());
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) {
            KO_LOG(LogHelper::kError,
                   std::string("archive header failed: ") + archive_error_string(writer.get()));
            return false;
        }
        if (archive_entry_filetype(entry.get()) == AE_IFREG && archive_entry_size(entry.get()) > 0 &&
            !zipHelperCopyData(item.diskPath, writer.get())) {
            KO_LOG(LogHelper::kError, "archive cannot copy " + item.diskPath.string());
            return false;
        }
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

// Writes the archive into a temporary file beside `target` and renames it into
// place; on any failure the temporary file goes and false is returned.
bool zipHelperWriteAtomically(const std::vector<ZipHelperEntry>& entries, ZipHelperFormat format,
                              const std::string& target) {
    const fs::path targetPath(target);
    fs::path tmpl = targetPath;
    tmpl += ".partXXXXXX";
    std::string name = tmpl.string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        KO_LOG(LogHelper::kError, "archive target not writable: " + target);
        return false;
    }
    ::close(fd);
    std::error_code ec;
    const bool written = zipHelperWrite(entries, format, name);
    if (!written || (fs::rename(name, targetPath, ec), ec)) {
        fs::remove(name, ec);
        return false;
    }
    return true;
}

}  // namespace

bool ZipHelper::zipSourcePath(const std::string& sourcePath, const std::string& targetPath) {
    std::error_code ec;
    const fs::path source(sourcePath);
    const auto status = fs::symlink_status(source, ec);
    if (sourcePath.empty() || targetPath.empty() || ec || !fs::exists(status)) {
        KO_LOG(LogHelper::kError, "zip source missing: " + sourcePath);
        return false;
    }
    std::vector<ZipHelperEntry> entries;
    if (fs::is_directory(status)) {
        if (!zipHelperCollect(source, "", entries, fs::path(targetPath))) return false;
    } else {
        entries.push_back({source, source.filename().string()});
    }
    return zipHelperWriteAtomically(entries, ZipHelperFormat::kZip, targetPath);
}

bool ZipHelper::zipFolder(const std::string& folderPath, const std::string& toFile) {
    std::error_code ec;
    const fs::path folder(folderPath);
    if (folderPath.empty() || toFile.empty() || !fs::is_directory(folder, ec)) {
        KO_LOG(LogHelper::kError, "archive folder missing: " + folderPath);
        return false;
    }
    std::vector<ZipHelperEntry> all;
    if (!zipHelperCollect(folder, "", all, fs::path(toFile))) return false;
    // Only the top level is filtered, as a shell's "*" would: what lies inside
    // a visible folder goes in whole.
    std::vector<ZipHelperEntry> visible;
    for (auto& entry : all) {
        if (entry.name.front() != '.') visible.push_back(std::move(entry));
    }
    if (visible.empty()) {
        KO_LOG(LogHelper::kError, "archive folder has no visible entry: " + folderPath);
        return false;
    }
    return zipHelperWriteAtomically(visible, ZipHelperFormat::kTarGz, toFile);
}

}  // namespace ko
