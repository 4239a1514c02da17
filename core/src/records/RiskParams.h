// RiskParams: the device facts sent with the login command.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include "KoCoreTypes.h"

#include <array>
#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter). Each field is
// the attribute of the same name of the login command's "risk_params" element.
struct RiskParams {
    std::string model, imei, mac, device_sn, cpu, mem_size, disk_size, storage, os_version, file_system,
        app_version, sdk_version, wifi, ip, cuid, z, idfa, idfv, m, lal, wifi_ssid, wifi_bssid, lt, brand, vc,
        to, vw, mf, net, reso, size;

    // One field: its attribute name and where it lives in each record.
    struct Field {
        const char* name;
        std::string RiskParams::*member;
        const char* risk_params::*source;
    };
    static constexpr std::size_t kFieldCount = 31;

    // The fields in the order the login command writes them.
    static const std::array<Field, kFieldCount>& fields();

    // A copy of the application's record; a null text counts as empty.
    static RiskParams fromRecord(const risk_params& record);
};

}  // namespace kocore
