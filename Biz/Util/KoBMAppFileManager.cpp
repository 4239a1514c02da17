// The per-user folder manager. A context is never null: every operation
// forwards to the one read under the lock, so a concurrent setFileContext()
// lets a call finish on the context it started with.
#include "Biz/Util/KoBMAppFileManager.h"

#include "Biz/Util/KoBMFileContext.h"

#include <map>

namespace ko {

namespace {

struct AppFileManagerCaches {
    std::mutex lock;
    std::map<std::int64_t, std::shared_ptr<KoBMAppFileManager>> byUser;  // guarded by lock
};

AppFileManagerCaches& appFileManagerCaches() {
    static AppFileManagerCaches caches;
    return caches;
}

}  // namespace

KoBMAppFileManager::KoBMAppFileManager(std::int64_t userId)
    : KoBMAppFileManager(KoBMFileContext::kApplicationSupportMode, userId) {}

KoBMAppFileManager::KoBMAppFileManager(int mode, std::int64_t userId)
    : m_fileContext(std::make_shared<KoBMFileContext>(mode, userId)), m_userId(userId) {}

std::shared_ptr<KoBMAppFileManager> KoBMAppFileManager::createForCache(std::int64_t userId) {
    return std::shared_ptr<KoBMAppFileManager>(new KoBMAppFileManager(KoBMFileContext::kCachesMode, userId));
}

std::shared_ptr<KoBMFileContext> KoBMAppFileManager::fileContext() const {
    std::lock_guard guard(m_lock);
    return m_fileContext;
}

void KoBMAppFileManager::setFileContext(std::shared_ptr<KoBMFileContext> context) {
    if (!context) return;
    std::lock_guard guard(m_lock);
    m_fileContext = std::move(context);
}

std::int64_t KoBMAppFileManager::userId() const {
    std::lock_guard guard(m_lock);
    return m_userId;
}

void KoBMAppFileManager::setUserId(std::int64_t userId) {
    std::lock_guard guard(m_lock);
    m_userId = userId;
}

std::shared_ptr<KoBMAppFileHelper> KoBMAppFileManager::cache() const {
    const auto id = userId();
    auto& caches = appFileManagerCaches();
    std::lock_guard guard(caches.lock);
    auto& slot = caches.byUser[id];
    if (!slot) slot = createForCache(id);
    return slot;
}

std::optional<std::string> KoBMAppFileManager::createShareDirectoryIfNotExitsWithPath(const std::string& name,
                                                                                      Error* error) {
    return fileContext()->createShareDirectoryIfNotExitsWithPath(name, error);
}

std::optional<std::string> KoBMAppFileManager::createUserDirectoryIfNotExitsWithPath(const std::string& name,
                                                                                     Error* error) {
    return fileContext()->createUserDirectoryIfNotExitsWithPath(name, error);
}

std::optional<std::string> KoBMAppFileManager::removeShareDirectoryWithPath(const std::string& name,
                                                                            Error* error) {
    return fileContext()->removeShareDirectoryWithPath(name, error);
}

std::optional<std::string> KoBMAppFileManager::removeUserDirectoryWithPath(const std::string& name,
                                                                           Error* error) {
    return fileContext()->removeUserDirectoryWithPath(name, error);
}

std::optional<std::string> KoBMAppFileManager::getAbsoluteSharePath(const std::string& name) {
    return fileContext()->getAbsoluteSharePath(name);
}

std::optional<std::string> KoBMAppFileManager::getAbsoluteUserPath(const std::string& name) {
    return fileContext()->getAbsoluteUserPath(name);
}

std::optional<std::string> KoBMAppFileManager::getKoUserPath(const std::string& name) {
    return fileContext()->getKoUserPath(name);
}

std::optional<std::string> KoBMAppFileManager::getKoDocPath() {
    return fileContext()->getKoDocPath();
}

}  // namespace ko
