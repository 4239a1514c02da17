// ko::IKoBMAppUserManager: the store of saved login accounts, as far as the
// user interface clears a kicked-off user's saved secrets. The login
// subsystem implements it; the login manager hands it out.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ko {

class IKoBMAppUserManager {
public:
    virtual ~IKoBMAppUserManager() = default;

    // Whether saved passwords are to be cleared when the server asks to.
    virtual bool bClearpassWord() const = 0;
    // The saved login account of that user (its account name), or nothing.
    virtual std::optional<std::string> getAppUserByUid(std::int64_t uid) const = 0;
    // Keeps the account entry and deletes its stored secrets.
    virtual void clearPassword(const std::string& account) = 0;
};

}  // namespace ko
