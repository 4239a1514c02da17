// The plug-in link, run at every launch when its folder is set:
//   source missing                 -> ERROR, nothing changed
//   nothing at the target          -> link made (a dangling link counts as nothing and is replaced)
//   a link to the source           -> kept
//   anything else                  -> removed and linked again, checked, one more attempt on failure
// Only a link or an empty entry is ever removed: fs::remove refuses a folder
// with content, so a user's real folder at the target is never lost.
#include "UI/logic/MediaPluginLink.h"

#include "Biz/Log/LogHelper.h"
#include "platform/UserDefaults.h"

#include <cstdlib>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;

// Removes whatever link is at target (errors ignored) and links it to source.
void linkPlugin(const fs::path& source, const fs::path& target) {
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(target, ignored))) fs::remove(target, ignored);
    fs::create_directories(target.parent_path(), ignored);
    std::error_code error;
    fs::create_symlink(source, target, error);
    if (error) KO_LOG(LogHelper::kError, "拷贝komedia.plugin软连接失败:" + error.message());
}

fs::path linkDestination(const fs::path& target) {
    std::error_code error;
    auto destination = fs::read_symlink(target, error);
    return error ? fs::path() : destination;
}

}  // namespace

fs::path MediaPluginLink::bundledPluginPath(const fs::path& executable) {
    return executable.parent_path().parent_path() / "lib" / "zantoko" / "plugins" / kPluginName;
}

fs::path MediaPluginLink::targetPath(const std::string& folderSetting) {
    if (folderSetting.empty()) return {};
    fs::path folder(folderSetting);
    if (folder.is_relative()) {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return {};
        folder = fs::path(home) / folder;
    }
    return folder / kPluginName;
}

void MediaPluginLink::checkAndInstallKoMediaPlugin(const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (!fs::exists(source, error)) {
        KO_LOG(LogHelper::kError, "komedia.plugin插件不存在--->");
        return;
    }
    if (!fs::exists(target, error)) {
        linkPlugin(source, target);
        return;
    }
    KO_LOG(LogHelper::kInfo, "komedia.plugin插件在Internet Plug-Ins目录已存在--->");
    if (linkDestination(target) == source) {
        KO_LOG(LogHelper::kInfo, "komedia.plugin原身和软链接一致--->");
        return;
    }
    KO_LOG(LogHelper::kInfo, "komedia.plugin原身和软链接不一致，先删除软连接再创建--->");
    std::error_code removal;
    fs::remove(target, removal);
    if (removal) KO_LOG(LogHelper::kError, "删除komedia.plugin软连接失败:" + removal.message());
    std::error_code creation;
    fs::create_symlink(source, target, creation);
    if (!creation && linkDestination(target) == source) {
        KO_LOG(LogHelper::kInfo, "komedia.plugin软链接拷贝成功--->");
        return;
    }
    KO_LOG(LogHelper::kError, "拷贝komedia.plugin软连接失败:" +
                                  (creation ? creation.message() : std::string("link points elsewhere")));
    linkPlugin(source, target);
}

void MediaPluginLink::checkAndInstallKoMediaPlugin(const fs::path& source, const UserDefaults& defaults) {
    const auto target = targetPath(defaults.string(kFolderKey).value_or(""));
    if (target.empty()) return;
    checkAndInstallKoMediaPlugin(source, target);
}

}  // namespace ko
