// ko::IKoServerSessionNeighbours: what the server session manager asks of the
// subsystems around it that are not built yet: the per-login consoles it
// makes, the current user's profile, the endpoint and network services, the
// companion-application link and a few per-user stores. Each operation names
// its owner; when an owner arrives, its operations move into that
// subsystem's own interface. Until then the manager's default answers
// nothing and does nothing (KoServerSessionNeighboursNone), and tests hand in
// recording fakes.
//
// Thread affinity: implementations answer from any thread; the session
// manager calls them on its manager queue unless a line says otherwise.
#pragma once

#include "Biz/interfaces/IKoBMMessageService.h"
#include "Biz/interfaces/IKoServerEventHandler.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class BizFacadeImp;
class KoBMContext;
class KoIMSUserQueryResult;

// The session's message service (message subsystem): it handles the "msg"
// notifications and is logged out with the session.
class IKoBMSessionMessageService : public IKoBMMessageService, public virtual IKoServerEventHandler {
public:
    // Adds a listener once (the conversation manager, by its class name).
    virtual void addMessageListener(const std::string& listenerClass) = 0;
    // Logs out its send and receive managers.
    virtual void logout() = 0;
};

// The per-login multi-device console (business framework): it gets the first
// chance at every "user" and "komulitclient" notification.
class IKoBMMultiClientConsoleService : public virtual IKoServerEventHandler {
public:
    using DeviceListResult = std::function<void(const nlohmann::ordered_json& result, const Error& error)>;
    virtual void refreshOnlineDeviceList(DeviceListResult result) = 0;
    virtual nlohmann::ordered_json getOnlineDeviceList() = 0;
};

// The per-login resource console (message resources): loads and uploads media.
class IKoBMResourceConsoleService {
public:
    virtual ~IKoBMResourceConsoleService() = default;
};

class IKoServerSessionNeighbours {
public:
    using CurrentUserResult =
        std::function<void(const std::shared_ptr<KoIMSUserQueryResult>& result, const Error& error)>;

    virtual ~IKoServerSessionNeighbours() = default;

    // ---- per-login objects (message service, resources, business framework); null: none
    virtual std::shared_ptr<IKoBMSessionMessageService> makeMessageService(
        const std::shared_ptr<BizFacadeImp>& imp) = 0;
    virtual std::shared_ptr<IKoBMResourceConsoleService> makeResourceConsole(
        const std::shared_ptr<BizFacadeImp>& imp) = 0;
    virtual std::shared_ptr<IKoBMMultiClientConsoleService> makeMultiClientConsole(
        const std::shared_ptr<BizFacadeImp>& imp) = 0;

    // ---- persons: the context's KoBMMyselfManager fetches the current user
    virtual void getCurrentUser(const std::shared_ptr<KoBMContext>& context, CurrentUserResult result) = 0;
    // ---- persons: the context's KoBMMyselfManager refreshes the user's staff information
    virtual void refreshCurrentUserStaffInfo(const std::shared_ptr<KoBMContext>& context, std::int64_t userId,
                                             const std::string& lastQtid, const std::string& deviceMd5,
                                             std::function<void(const Error& error)> result) = 0;
    // ---- cloud notes: the note tables of the signed-in user
    virtual void setupCloudNodeDatabase() = 0;
    // ---- organisation: deletes expired staff records from the local store;
    // false with *error on failure
    virtual bool deleteExpirationStaffs(Error* error) = 0;
    // ---- images: the context's image manager empties the pending picture uploads
    virtual void clearAllUploadImageQueue(const std::shared_ptr<KoBMContext>& context) = 0;
    // ---- per-user configuration: the context's KoBMConfigManager value of
    // type 2 under "device_UUID"; none when nothing is stored
    virtual std::optional<std::string> deviceUUID(const std::shared_ptr<KoBMContext>& context,
                                                  std::int64_t userId) = 0;
    virtual void setDeviceUUID(const std::shared_ptr<KoBMContext>& context, std::int64_t userId,
                               const std::string& value) = 0;

    // ---- endpoint discovery: refresh the endpoints after a failure of the business type
    virtual void refreshKoDNSWithFailedBizType(const std::string& bizType) = 0;
    // ---- network and manual server setting: the core configuration of the
    // manual setting when it is in force; the network-change check
    virtual std::optional<std::string> getManualConfigs() = 0;
    virtual void checkClearIpCache(bool force) = 0;
    // ---- companion application link: a login happened; an alarm was sent
    virtual void koLogin() = 0;
    virtual void koException(const std::string& alarm) = 0;
};

}  // namespace ko
