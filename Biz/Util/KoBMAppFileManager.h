// ko::KoBMAppFileManager: the folder layer a subsystem asks for its files'
// folder, for one user and one root. Every path operation forwards to its
// KoBMFileContext; cache() gives the caches-root manager of the same user.
//
// The caches managers live in one process-wide table, one per user id, made
// on first request and kept for the life of the process, so every manager of
// a user gets the same one and a manager of another user never gets it.
//
// Thread affinity: safe from any thread; the context and user id are guarded
// by a mutex, the table of caches managers by its own.
#pragma once

#include "Biz/Util/KoBMAppFileHelper.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ko {

class KoBMFileContext;

class KoBMAppFileManager final : public KoBMAppFileHelper {
public:
    // A manager over the application-data root of the user.
    explicit KoBMAppFileManager(std::int64_t userId);
    // A manager over the caches root of the user.
    static std::shared_ptr<KoBMAppFileManager> createForCache(std::int64_t userId);

    std::shared_ptr<KoBMFileContext> fileContext() const;
    void setFileContext(std::shared_ptr<KoBMFileContext> context);
    std::int64_t userId() const;
    void setUserId(std::int64_t userId);

    // The process's caches-root manager of this manager's user id.
    std::shared_ptr<KoBMAppFileHelper> cache() const;

    std::optional<std::string> createShareDirectoryIfNotExitsWithPath(const std::string& name,
                                                                      Error* error) override;
    std::optional<std::string> createUserDirectoryIfNotExitsWithPath(const std::string& name,
                                                                     Error* error) override;
    std::optional<std::string> removeShareDirectoryWithPath(const std::string& name, Error* error) override;
    std::optional<std::string> removeUserDirectoryWithPath(const std::string& name, Error* error) override;
    std::optional<std::string> getAbsoluteSharePath(const std::string& name) override;
    std::optional<std::string> getAbsoluteUserPath(const std::string& name) override;
    std::optional<std::string> getKoUserPath(const std::string& name) override;
    std::optional<std::string> getKoDocPath() override;

private:
    KoBMAppFileManager(int mode, std::int64_t userId);

    mutable std::mutex m_lock;
    std::shared_ptr<KoBMFileContext> m_fileContext;  // guarded by m_lock
    std::int64_t m_userId;                           // guarded by m_lock
};

}  // namespace ko
