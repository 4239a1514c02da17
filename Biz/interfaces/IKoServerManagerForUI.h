// ko::IKoServerManagerForUI: what the user interface and other managers ask
// of the server session manager. The server session manager implements it
// next to its BaseManager base; until it does, the facade's accessor answers
// null.
//
// Thread affinity: implementations answer from any thread; completions run on
// the threads the session's consoles complete on.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class EventPort;

class IKoServerManagerForUI {
public:
    using DeviceListResult = std::function<void(const nlohmann::ordered_json& result, const Error& error)>;

    virtual ~IKoServerManagerForUI() = default;

    // The manual server setting ("IpSetting.cfg" with ENABLE=1) was in force
    // when the IM client was set up.
    virtual bool isManualConfigEnable() const = 0;

    // ---- the link
    // 0 disconnected, 1 offline, 2 connecting, 3 online.
    virtual std::int32_t connectionStatus() const = 0;
    // Fired on every change with {"newStatus", "previousStatus"}.
    virtual const std::shared_ptr<EventPort>& onUserCurrentConnectStatusChange() const = 0;
    // Reachability: -1 unknown, 0 not reachable, 1 wired or cellular, 2 Wi-Fi.
    virtual std::int32_t getNetworkStatus() const = 0;
    // The companion application's last session id; none when it sent none.
    virtual std::optional<std::string> getVQXSessionId() const = 0;
    // Records user input (seconds since 1970 of now).
    virtual void updateLastMouseOrKeyTimestamp() = 0;
    // Hands the core's retry-login setting on to the IM client.
    virtual void set_retrylogin_interval(const std::string& config, std::uint32_t maxDelayMs) = 0;

    // ---- the session's devices and database
    virtual void refreshOnlineDeviceList(DeviceListResult result) = 0;
    // Null when no session has a multi-device console.
    virtual nlohmann::ordered_json getOnlineDeviceList() = 0;
    // Size in bytes of the user's database file; 0 without one.
    virtual std::uint64_t currentDbSize() const = 0;
};

}  // namespace ko
