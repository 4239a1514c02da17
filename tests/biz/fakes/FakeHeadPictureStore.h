// kotest::FakeHeadPictureStore: a picture store over a temporary "/heads"
// folder. Paths are <heads>/<id>; downloads are held until the test finishes
// them (writing the file, or failing), and every request is recorded. An HTTP
// download whose target file already has bytes completes at once, as the real
// store does. Safe from any thread.
#pragma once

#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKoBMImageManager.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class FakeHeadPictureStore : public ko::IKoBMImageManager {
public:
    struct Pending {
        std::string id;  // resource id, or the URL of an HTTP download
        bool http = false;
        PathCallback callback;
    };

    explicit FakeHeadPictureStore(std::filesystem::path heads) : m_heads(std::move(heads)) {
        std::filesystem::create_directories(m_heads);
    }

    std::optional<std::string> getHeadResourcePath(const std::string& resourceId) override {
        std::lock_guard lock(m_lock);
        m_pathRequests.push_back(resourceId);
        return (m_heads / resourceId).string();
    }
    void downloadHeadResource(const std::string& resourceId, PathCallback callback) override {
        if (resourceId.empty()) {
            callback(std::nullopt, ko::Error("downloadHeadResource url empty", -1));
            return;
        }
        std::lock_guard lock(m_lock);
        m_pending.push_back({resourceId, false, std::move(callback)});
        ++m_downloads;
    }
    void downloadHeadResourceWithHttp(const std::string& url, PathCallback callback) override {
        const auto target = m_heads / ko::StringHelper::MD5(url).value_or("");
        std::error_code error;
        if (std::filesystem::file_size(target, error) > 0 && !error) {
            callback(target.string(), ko::Error{});
            return;
        }
        std::lock_guard lock(m_lock);
        m_pending.push_back({url, true, std::move(callback)});
        ++m_downloads;
    }
    std::optional<std::string> builtInPicturePath(const std::string& fileName) override {
        write(m_heads / ("builtin-" + fileName), "built-in picture");
        return (m_heads / ("builtin-" + fileName)).string();
    }

    // Finishes the oldest held download: writes `bytes` into its file and
    // completes with its path, or completes with `error`.
    void finishNext(const std::string& bytes = "picture", const ko::Error& error = {}) {
        Pending next;
        {
            std::lock_guard lock(m_lock);
            next = std::move(m_pending.front());
            m_pending.erase(m_pending.begin());
        }
        const auto file = m_heads / (next.http ? ko::StringHelper::MD5(next.id).value_or("") : next.id);
        if (error) {
            next.callback(std::nullopt, error);
            return;
        }
        write(file, bytes);
        next.callback(file.string(), ko::Error{});
    }
    void putFile(const std::string& name, const std::string& bytes) { write(m_heads / name, bytes); }
    std::size_t pendingCount() const {
        std::lock_guard lock(m_lock);
        return m_pending.size();
    }
    int downloads() const {
        std::lock_guard lock(m_lock);
        return m_downloads;
    }
    std::vector<std::string> pathRequests() const {
        std::lock_guard lock(m_lock);
        return m_pathRequests;
    }
    const std::filesystem::path& heads() const { return m_heads; }

private:
    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::filesystem::path m_heads;
    mutable std::mutex m_lock;
    std::vector<Pending> m_pending;
    std::vector<std::string> m_pathRequests;
    int m_downloads = 0;
};

}  // namespace kotest
