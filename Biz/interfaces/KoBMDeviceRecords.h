// The meeting-room records the device protocol module fills and returns. They
// are plain values here; the meeting-room subsystem reads them.
//
// Thread affinity: values built on one thread and then handed on.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

// A plain answer of a meeting-room request: responseType 200 success, 500 failure.
struct KoBMDeviceResponseObject {
    virtual ~KoBMDeviceResponseObject() = default;
    std::uint64_t responseType = 0;
    std::string errorMsg;
    std::int64_t code = 0;
    nlohmann::ordered_json data;
};

// One function a terminal offers.
struct KoBMDeviceEventFuncInfo : KoBMDeviceResponseObject {
    std::uint64_t funcId = 0;
    std::string funcName;
    std::string funcI18nName;
    std::optional<nlohmann::ordered_json> funcData;
};

// A terminal's event answer.
struct KoBMDeviceEventNotify : KoBMDeviceResponseObject {
    std::uint64_t deviceType = 0;
    std::uint64_t funcId = 0;
    std::string authToken;
    std::int64_t fromUid = 0;
    std::optional<nlohmann::ordered_json> eventData;
    // The decoded "data" text when it held no JSON dictionary.
    std::string eventDataString;
    std::vector<std::shared_ptr<const KoBMDeviceEventFuncInfo>> funcList;
};

// A request of a terminal function (device type 3 and function type 1 for the TV terminal).
struct KoBMDeviceEventRequest {
    std::uint64_t deviceType = 0;
    std::uint64_t funcId = 0;
    std::uint64_t funcType = 0;
    std::string authToken;
    std::optional<nlohmann::ordered_json> requestData;
};

}  // namespace ko
