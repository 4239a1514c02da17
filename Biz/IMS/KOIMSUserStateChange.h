// ko::KOIMSUserStateChange: one login-state change as the IM client reports it
// to the server session manager (`userStateChangeBlock`) and to the offline
// delay (`offlineDelayBlock`). The members stand for the keys of the report;
// kKeys names them as the rest of the system knows them.
//
//   state        "KOIMS_USER_STATE_CHANGED_KEY"       core state (3 reported as 4)
//   error        "KOIMS_USER_STATE_ERROR_KEY"         the core's error code
//   offlineDelay "KOIMS_USER_OFFLINE_DELAY_KEY"       belongs to an offline delay
//   loginInfo    "KOIMS_USER_LOGININFO_KEY"           online reports only
//   kickout      "KOIMS_USER_STATE_KICKOUT_INFO_KEY"  a sign-off; then only state and error besides
//
// Thread affinity: none; a plain value.
#pragma once

#include "Biz/IMS/KoIMSLoginInfo.h"
#include "Biz/IMS/KoIMSUserKickoutResponse.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ko {

inline constexpr const char* kKOIMSUserStateChangedKey = "KOIMS_USER_STATE_CHANGED_KEY";
inline constexpr const char* kKOIMSUserStateErrorKey = "KOIMS_USER_STATE_ERROR_KEY";
inline constexpr const char* kKOIMSUserOfflineDelayKey = "KOIMS_USER_OFFLINE_DELAY_KEY";
inline constexpr const char* kKOIMSUserLoginInfoKey = "KOIMS_USER_LOGININFO_KEY";
inline constexpr const char* kKOIMSUserStateKickoutInfoKey = "KOIMS_USER_STATE_KICKOUT_INFO_KEY";

struct KOIMSUserStateChange {
    std::int32_t state = 0;
    std::uint32_t error = 0;
    // Absent in a kick-out report.
    std::optional<bool> offlineDelay;
    std::shared_ptr<const KoIMSLoginInfo> loginInfo;
    std::shared_ptr<const KoIMSUserKickoutResponse> kickout;
};

}  // namespace ko
