// ko::LoginInfo: the record of one login: what the user entered, what the
// account services obtained, and what the IM server returned. The IM client
// builds the core's login record from it; it is never written to disk.
//
// copy() is the record's copy rule: every field but `loginTypeSel`,
// `headImage` and `bindDeviceId`, which start over.
//
// Thread affinity: none; a plain value.
#pragma once

#include "Biz/IMS/KoIMSVerifyCodeInfo.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>

namespace ko {

struct LoginInfo {
    std::string loginName;
    std::string loginPassword;  // secret
    std::string mNewUsername;
    std::int32_t lidType = 0;
    std::int64_t countryCode = 0;
    std::string countryName;
    std::optional<KoIMSVerifyCodeInfo> verifyCodeInfo;
    std::string verifyCode;
    std::string vcodeToken;
    bool isSavePassword = false;
    bool isAutoLogin = false;
    bool useRememberedPasswd = false;
    std::int32_t userStatus = 0;
    std::int64_t accountType = 0;  // 0 passport, 1 enterprise
    std::int64_t loginType = 0;
    std::int32_t loginTypeSel = 0;
    std::any headImage;
    std::string koztuss;   // secret
    std::string kostoken;  // secret
    std::uint64_t thirdUid = 0;
    std::uint64_t eapUid = 0;
    std::int64_t type = 0;  // 101 passport, 100 enterprise
    std::optional<std::string> pccode;
    std::string accountId;
    std::string sMsg;
    std::string kouss;     // secret
    std::string accToken;  // secret
    std::string deviceIdType;
    std::string deviceId;
    std::string bindDeviceId;
    std::string eapToken;    // secret
    std::string loginToken;  // secret
    std::string tid;
    std::string taccount;

    LoginInfo copy() const {
        LoginInfo other = *this;
        other.loginTypeSel = 0;
        other.headImage.reset();
        other.bindDeviceId.clear();
        return other;
    }
};

}  // namespace ko
