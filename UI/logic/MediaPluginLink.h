// ko::MediaPluginLink: the symbolic link that makes the program's own copy of
// the desktop-sharing browser plug-in "komedia.plugin" visible in a browser's
// plug-in folder. The folder comes from the user default kFolderKey (a path
// below $HOME, or absolute); without it the link is never touched, which is
// the default, since no browser here loads such plug-ins.
//
// Thread affinity: any thread; it works on the file system only.
#pragma once

#include <filesystem>
#include <string>

namespace ko {

class UserDefaults;

class MediaPluginLink {
public:
    static constexpr const char* kPluginName = "komedia.plugin";
    // User default: the plug-in folder; absent or empty turns the link off.
    static constexpr const char* kFolderKey = "KoMediaPluginFolder";

    // The plug-in shipped with the program: <executable's folder>/../lib/zantoko/plugins/komedia.plugin.
    static std::filesystem::path bundledPluginPath(const std::filesystem::path& executable);
    // The link's path for the folder setting, or empty when the setting is
    // off; a relative folder is taken below $HOME (empty without HOME).
    static std::filesystem::path targetPath(const std::string& folderSetting);

    // Makes target a link to source unless it already is one (see the .cpp).
    // Errors are logged and never stop the caller.
    static void checkAndInstallKoMediaPlugin(const std::filesystem::path& source,
                                             const std::filesystem::path& target);
    // The same with the target from the user default kFolderKey; nothing at
    // all when the setting is off.
    static void checkAndInstallKoMediaPlugin(const std::filesystem::path& source,
                                             const UserDefaults& defaults);
};

}  // namespace ko
