// ko::IKoUpdateManagerForUI: what the user interface asks of the self-update
// manager. The update manager implements it next to its BaseManager base;
// until it does, the facade's accessor answers null.
//
// The update record "KoUpdate.plist" (in the update folder) is a dictionary
// with the keys "isNeedInstall", "version", "path", "updateType", "fileInfo",
// "detail", "isNeedAck" and "isIgnore"; this client stores it as a JSON object.
//
// Events (each an EventPort owned by the manager; listeners run on the firing
// thread):
//   onDownloadFinished       a package has been downloaded and recorded
//   onUpdateAppNameChanged   data: the path (std::string) of the newly installed program
//
// Thread affinity: implementations answer from any thread; the installation's
// completion comes on a background queue.
#pragma once

#include "Biz/Framework/EventPort.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class IKoUpdateManagerForUI {
public:
    // Called once when the installation ends: nullopt on success.
    using InstallCallback = std::function<void(const std::optional<Error>& error)>;

    virtual ~IKoUpdateManagerForUI() = default;

    virtual std::shared_ptr<EventPort> onDownloadFinished() const = 0;
    virtual std::shared_ptr<EventPort> onUpdateAppNameChanged() const = 0;

    // Answers false, and hands the recorded dictionary back in `updateInfo`,
    // only when the record asks for an installation ("isNeedInstall" 1), the
    // given version is empty or the recorded one, the package exists and its
    // MD5 matches "fileInfo", and the recorded version is newer than the
    // running one. Any other case answers true (still to be downloaded).
    virtual bool checkInstallerPackage(const std::optional<std::string>& version,
                                       nlohmann::ordered_json* updateInfo) = 0;
    // The path of the update record, creating its folder when asked.
    virtual std::filesystem::path getConfigFilePath(bool isNeedCreatFolder) = 0;
    // Installs the ready package on a background queue (installing() is true
    // meanwhile), reports the new program path through onUpdateAppNameChanged
    // and calls `callback` on that queue.
    virtual void installKoWithCallback(InstallCallback callback) = 0;
    virtual bool installing() const = 0;

    // The result of an update check: {"isNeedUpdate", "updateType", and for an
    // update "version", "detail", "url"}; an error of the endpoint comes with
    // {"isNeedUpdate": 0, "updateType": 3}.
    using CheckCallback =
        std::function<void(const nlohmann::ordered_json& result, const std::optional<Error>& error)>;
    // Asks the update endpoint; without `isManual` an update is reported at
    // most once a day. The callback comes on the manager's queue.
    virtual void checkKoUpdateWithIsManual(bool isManual, CheckCallback callback) = 0;
    // Downloads the installer package silently; fires onDownloadFinished once
    // it has been stored and recorded.
    virtual void downloadDmgWithUrl(const std::string& url) = 0;
};

}  // namespace ko
