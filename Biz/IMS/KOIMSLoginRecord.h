// ko::KOIMSLoginRecord: the core's login record made from the login form.
// The record owns every text it points to, so it stays valid for as long as
// the record lives (the core copies it during login()). Not copyable: the
// core records point into it.
//
//   password           only with a login token
//   ztuss, stoken      only with a cookie and neither login token nor kouss
//   device             the device name cut to 48 UTF-8 bytes
//   bind_device_id     the form's, else the computer's hardware address
//
// Thread affinity: none; built and used on one thread.
#pragma once

#include "Biz/Session/LoginInfo.h"
#include "KoCoreTypes.h"

#include <array>
#include <optional>
#include <string>

namespace ko {

class KOIMSLoginRecord {
public:
    // `deviceName` and `macAddress` as the client found them.
    KOIMSLoginRecord(const LoginInfo& form, const std::string& deviceName, const std::string& macAddress);
    KOIMSLoginRecord(const KOIMSLoginRecord&) = delete;
    KOIMSLoginRecord& operator=(const KOIMSLoginRecord&) = delete;

    const kocore::_LoginInfo_T& info() const { return m_info; }

private:
    const char* keep(std::optional<std::string> text);

    std::array<std::string, 24> m_texts;
    std::size_t m_used = 0;
    kocore::_VerifyCode_T m_verify;
    kocore::_LoginInfoExt_T m_ext;
    kocore::_LoginInfo_T m_info;
};

}  // namespace ko
