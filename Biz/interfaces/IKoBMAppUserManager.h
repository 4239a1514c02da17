// ko::IKoBMAppUserManager: the saved accounts of the account services (the
// accounts the login view offers, with their remembered password and
// auto-login flag). The account services implement it; until they exist the
// server session manager saves nothing and tests hand in fakes. The user
// interface clears a kicked-off user's saved password through it.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

// One saved account.
struct KoBMAppUser {
    std::int64_t userId = 0;
    bool isZantoer = false;
    std::string koZtuss;   // secret
    std::string kostoken;  // secret
    std::string loginName;
    std::string passWord;  // secret
    std::int32_t loginStatus = 0;
    bool autoLogin = false;
    std::int32_t lidType = 0;
    std::int64_t countryCode = 0;
    std::string countryName;
    std::string accountId;
    std::int64_t accountType = 0;
    std::uint64_t thirdUid = 0;
    std::int64_t loginType = 0;
};

class IKoBMAppUserManager {
public:
    virtual ~IKoBMAppUserManager() = default;

    // Whether saved passwords are to be cleared when the server asks to.
    virtual bool bClearpassWord() const = 0;
    // The saved account of the user id, or null.
    virtual std::shared_ptr<KoBMAppUser> getAppUserByUid(std::int64_t uid) = 0;
    // The account saved last, or null.
    virtual std::shared_ptr<KoBMAppUser> getLastAppUser() = 0;
    // Stores the account (replacing the one of the same user id).
    virtual void setAppUser(const KoBMAppUser& user) = 0;
    // Removes the account's stored password.
    virtual void clearPassword(const KoBMAppUser& user) = 0;
};

}  // namespace ko
