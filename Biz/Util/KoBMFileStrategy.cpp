// Paths of one named folder and the create/remove primitives of the per-user
// folder layer. Everything goes through std::filesystem with error codes: no
// exception leaves, and a path is never handed to a shell.
#include "Biz/Util/KoBMFileStrategy.h"

#include "Biz/Util/FileSystemError.h"

#include <filesystem>
#include <system_error>

namespace ko {

namespace {

namespace fs = std::filesystem;

// An empty path is "nowhere": the operations refuse it with this error.
Error fileStrategyNoPathError() {
    return Error(kPosixErrorDomain, static_cast<int>(std::errc::invalid_argument), "no folder path");
}

std::string fileStrategyJoin(const std::string& base, const std::string& relative) {
    return relative.empty() ? base : base + "/" + relative;
}

}  // namespace

KoBMFileStrategy::KoBMFileStrategy(std::string rootPath, std::string userName, std::string dirName)
    : m_rootPath(std::move(rootPath)), m_userName(std::move(userName)), m_dirName(std::move(dirName)) {
    const auto relative = componentsOf(m_dirName);
    if (m_rootPath.empty() || !relative) return;
    m_pathInShare = fileStrategyJoin(m_rootPath + "/Share", *relative);
    m_pathInUser = fileStrategyJoin(m_rootPath + "/User/" + m_userName, *relative);
}

std::optional<std::string> KoBMFileStrategy::componentsOf(const std::string& dirName) {
    std::string joined;
    std::size_t start = 0;
    while (start <= dirName.size()) {
        auto end = dirName.find('/', start);
        if (end == std::string::npos) end = dirName.size();
        const auto part = dirName.substr(start, end - start);
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) joined += (joined.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return joined;
}

bool KoBMFileStrategy::isPathExist(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool KoBMFileStrategy::createDirectory(const std::string& path, Error* error) {
    if (path.empty()) {
        if (error) *error = fileStrategyNoPathError();
        return false;
    }
    if (isPathExist(path)) return true;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        if (error) *error = fileSystemError(ec, path);
        return false;
    }
    return true;
}

bool KoBMFileStrategy::removeDirectory(const std::string& path, Error* error) {
    if (path.empty()) {
        if (error) *error = fileStrategyNoPathError();
        return false;
    }
    if (!isPathExist(path)) return true;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        if (error) *error = fileSystemError(ec, path);
        return false;
    }
    return true;
}

bool KoBMFileStrategy::createDirectoryInShare(Error* error) const {
    return createDirectory(m_pathInShare, error);
}

bool KoBMFileStrategy::createDirectoryInUser(Error* error) const {
    return createDirectory(m_pathInUser, error);
}

bool KoBMFileStrategy::removeDirectoryInShare(Error* error) const {
    return removeDirectory(m_pathInShare, error);
}

bool KoBMFileStrategy::removeDirectoryInUser(Error* error) const {
    return removeDirectory(m_pathInUser, error);
}

std::optional<std::string> KoBMFileStrategy::pathForShare() const {
    if (!isPathExist(m_pathInShare)) return std::nullopt;
    return m_pathInShare;
}

std::optional<std::string> KoBMFileStrategy::pathForUser() const {
    if (!isPathExist(m_pathInUser)) return std::nullopt;
    return m_pathInUser;
}

}  // namespace ko
