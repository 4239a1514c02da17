// ko::KoBMUser: the signed-in user as the server session manager fills it
// at login and reconnection: account name, ids, tokens and presence. A
// minimal stand-in for the persons subsystem's user, which will take its
// place and keep these fields.
//
// Thread affinity: every member is safe from any thread; fields() is a
// consistent snapshot and update() changes several fields at once.
#pragma once

#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/interfaces/IKoBMUser.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ko {

struct KoBMUserFields {
    std::string userName;
    std::string displayName;
    std::int32_t statusType = 0;  // presence: 1-4 signed in (2 busy), 5 offline
    std::int64_t uid = 0;
    bool isZantoer = false;
    std::uint32_t visible_ip = 0;
    std::string accToken;    // secret
    std::string koUss;       // secret
    std::string koZtuss;     // secret
    std::string koSToken;    // secret
    std::string loginToken;  // secret
    std::string eapToken;    // secret
    std::string tid;
    std::string taccount;
    std::string staffNextQtid;
    std::string deviceMd5;
};

class KoBMUser final : public IKoBMUser {
public:
    static constexpr std::int32_t kCharacterType = 3;
    static constexpr std::int32_t kStatusOffline = 5;

    KoBMUserFields fields() const {
        std::lock_guard lock(m_lock);
        return m_fields;
    }
    void update(const std::function<void(KoBMUserFields&)>& change) {
        std::lock_guard lock(m_lock);
        change(m_fields);
    }
    // The profile fetched after login: its name becomes the display name.
    void updateWithIMSUserQueryResult(const KoIMSUserQueryResult& result) {
        if (const auto& name = result.name(); name && !name->empty())
            update([&](KoBMUserFields& f) { f.displayName = *name; });
    }
    std::int32_t statusType() const { return fields().statusType; }
    void setStatusType(std::int32_t value) {
        update([value](KoBMUserFields& f) { f.statusType = value; });
    }

    std::int64_t uid() const override { return fields().uid; }
    std::int32_t type() const override { return kCharacterType; }
    std::string displayName() const override { return fields().displayName; }
    std::optional<std::string> userName() const override {
        auto name = fields().userName;
        if (name.empty()) return std::nullopt;
        return name;
    }
    std::string groupDisplayName(std::int64_t, const std::string&) const override { return displayName(); }
    bool isOnLine() const override {
        const auto status = statusType();
        return status >= 1 && status <= 4;
    }

private:
    mutable std::mutex m_lock;
    KoBMUserFields m_fields;
};

}  // namespace ko
