// One root and one user of the per-user folder layout. The create and remove
// operations report a refused folder name through the out error, so a caller
// that checks it learns why nothing happened.
#include "Biz/Util/KoBMFileContext.h"

#include "Biz/Util/KoBMFileStrategy.h"
#include "platform/Paths.h"

namespace ko {

namespace {

std::string fileContextRoot(int mode) {
    switch (mode) {
        case KoBMFileContext::kApplicationSupportMode:
            return Paths::dataRoot().string();
        case KoBMFileContext::kCachesMode:
            return Paths::cacheDir().string();
        default:
            return {};
    }
}

bool fileContextRefused(const KoBMFileStrategy& strategy, const std::string& path, Error* error) {
    if (!path.empty()) return false;
    if (error) {
        *error = Error("KoBMFileContext", 1,
                       strategy.rootPath().empty() ? "no root folder"
                                                   : "refused folder name \"" + strategy.dirName() + "\"");
    }
    return true;
}

}  // namespace

KoBMFileContext::KoBMFileContext(int mode, std::int64_t userId)
    : m_rootPath(fileContextRoot(mode)), m_userName(std::to_string(userId)) {}

std::string KoBMFileContext::userName() const {
    std::lock_guard guard(m_lock);
    return m_userName;
}

void KoBMFileContext::setUserName(std::string userName) {
    std::lock_guard guard(m_lock);
    m_userName = std::move(userName);
}

KoBMFileStrategy KoBMFileContext::strategyFor(const std::string& name) const {
    return KoBMFileStrategy(m_rootPath, userName(), name);
}

std::optional<std::string> KoBMFileContext::createShareDirectoryIfNotExitsWithPath(const std::string& name,
                                                                                   Error* error) {
    const auto strategy = strategyFor(name);
    if (fileContextRefused(strategy, strategy.pathInShare(), error)) return std::nullopt;
    strategy.createDirectoryInShare(error);
    return strategy.pathForShare();
}

std::optional<std::string> KoBMFileContext::createUserDirectoryIfNotExitsWithPath(const std::string& name,
                                                                                  Error* error) {
    const auto strategy = strategyFor(name);
    if (fileContextRefused(strategy, strategy.pathInUser(), error)) return std::nullopt;
    strategy.createDirectoryInUser(error);
    return strategy.pathForUser();
}

std::optional<std::string> KoBMFileContext::removeShareDirectoryWithPath(const std::string& name,
                                                                         Error* error) {
    const auto strategy = strategyFor(name);
    if (fileContextRefused(strategy, strategy.pathInShare(), error)) return std::nullopt;
    strategy.removeDirectoryInShare(error);
    return strategy.pathForShare();
}

std::optional<std::string> KoBMFileContext::removeUserDirectoryWithPath(const std::string& name,
                                                                        Error* error) {
    const auto strategy = strategyFor(name);
    if (fileContextRefused(strategy, strategy.pathInUser(), error)) return std::nullopt;
    strategy.removeDirectoryInUser(error);
    return strategy.pathForUser();
}

std::optional<std::string> KoBMFileContext::getAbsoluteSharePath(const std::string& name) {
    return strategyFor(name).pathForShare();
}

std::optional<std::string> KoBMFileContext::getAbsoluteUserPath(const std::string& name) {
    return strategyFor(name).pathForUser();
}

std::optional<std::string> KoBMFileContext::getKoUserPath(const std::string& name) {
    const auto relative = KoBMFileStrategy::componentsOf(name);
    if (m_rootPath.empty() || !relative) return std::nullopt;
    const auto userPath = m_rootPath + "/User/" + userName() + "/";
    return relative->empty() ? userPath : userPath + *relative + "/";
}

std::optional<std::string> KoBMFileContext::getKoDocPath() {
    if (m_rootPath.empty()) return std::nullopt;
    return m_rootPath + "/User/" + userName() + "/emotions";
}

}  // namespace ko
