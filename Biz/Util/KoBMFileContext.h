// ko::KoBMFileContext: one root of the per-user folder layout and one user.
//
// The root is "ZantoMacKo" under the data home (mode 0, data that must
// persist: Paths::dataRoot()) or under the cache home (mode 1, data that may
// be rebuilt: Paths::cacheDir()), resolved once when the context is made. Any
// other mode leaves no root, and every operation then answers nothing. Each
// operation builds a fresh KoBMFileStrategy for the folder name it is given.
//
// Thread affinity: safe from any thread; the user name is guarded by a mutex,
// the root never changes.
#pragma once

#include "Biz/Util/KoBMAppFileHelper.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ko {

class KoBMFileStrategy;

class KoBMFileContext final : public KoBMAppFileHelper {
public:
    static constexpr int kApplicationSupportMode = 0;
    static constexpr int kCachesMode = 1;

    KoBMFileContext(int mode, std::int64_t userId);

    // The root including "ZantoMacKo"; empty for an unknown mode.
    const std::string& rootPath() const { return m_rootPath; }
    // The user id in decimal.
    std::string userName() const;
    void setUserName(std::string userName);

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
    KoBMFileStrategy strategyFor(const std::string& name) const;

    const std::string m_rootPath;
    mutable std::mutex m_lock;
    std::string m_userName;  // guarded by m_lock
};

}  // namespace ko
