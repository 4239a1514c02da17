// The request models of the command word "user".
//
// Most models are plain field holders that KOIMSUserModule writes into its
// packets. Three write their own packet (`toPacketWithSeq`): the profile
// query, the ability set and the device registration. Their packets carry
// only the command line, "method" and "uid" before the body:
//
//     user 3.0 R 17
//     method:query
//     uid:1001
//     Content-Length:...
//     Content-Type:text
//
//     <query fields="key;zantoid"/>
//
// Thread affinity: values built and used by one thread at a time.
#pragma once

#include "Biz/IMS/KOIMSObject.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KOIMSPacket;

// Packed protocol versions: the first number in the low 16 bits, the second in the high ones.
constexpr std::uint32_t koIMSPackedVersion(std::uint32_t major, std::uint32_t minor) {
    return major | (minor << 16);
}

// A "user" request packet: command line (kind R), "method", "uid" and the body.
std::shared_ptr<KOIMSPacket> koIMSUserPacket(std::string_view cmd, std::uint32_t ver, std::string_view method,
                                             std::uint32_t seq, std::int64_t uid);

// Profile fields to store ("set", 2.6). Each setter puts one entry; setting a
// key again replaces its value and keeps its place.
class KoIMSUserSetRequest : public KOIMSObject {
public:
    const nlohmann::ordered_json& params() const { return m_params; }

    void setBirthday(const std::string& text) { addDictItem("birthday", text); }
    void setEmail(const std::string& text) { addDictItem("email", text); }
    void setFrequencySort(std::int32_t value) { addDictItem("frequency_sort", std::to_string(value)); }
    void setFriendlyLevel(std::int64_t value) { addDictItem("friendly_level", std::to_string(value)); }
    void setHasCamera(bool value) { addDictItem("has_camera", value ? "1" : "0"); }
    void setIsIpad(bool value) { addDictItem("is_ipad", value ? "1" : "0"); }
    void setHead(const std::string& text) { addDictItem("head", text); }
    void setInfoOpenLevel(std::int32_t value) { addDictItem("info_open_level", std::to_string(value)); }
    void setMusic(const std::string& text) { addDictItem("music", text); }
    void setName(const std::string& text) { addDictItem("name", text); }
    void setNickname(const std::string& text) { addDictItem("nickname", text); }
    void setPersonalComment(const std::string& text) { addDictItem("personal_comment", text); }
    void setPersonalDesc(const std::string& text) { addDictItem("personal_desc", text); }
    void setPhone(const std::string& text) { addDictItem("phone", text); }
    void setSex(std::int32_t value) { addDictItem("sex", std::to_string(value)); }
    void setSnsVisible(bool value) { addDictItem("sns_visible", value ? "1" : "0"); }
    void setStatus(std::int32_t status, const std::string& statusRemark);
    void setTmsgPolicy(std::int32_t value) { addDictItem("tmsg_policy", std::to_string(value)); }
    void setVisible(bool value) { addDictItem("visible", value ? "1" : "0"); }
    void addDictItem(const std::string& key, const std::string& val) { m_params[key] = val; }

private:
    nlohmann::ordered_json m_params = nlohmann::ordered_json::object();
};

// The "status" value of a presence: the number, or number ";" remark.
std::string koIMSStatusText(std::int32_t status, const std::string& statusRemark);

// Announced after every login ("login_ready", 3.0). `pubAbility` stays on the
// model; it is never written.
class KoIMSLoginReadyRequest : public KOIMSObject {
public:
    std::int32_t status = 0;
    std::uint32_t localeID = 0;
    std::string imversion;
    std::string pcCode;
    std::int64_t ability = 0;
    bool pubAbility = false;
};

// The presence status ("set", 2.0). Status 5 (offline) is never sent.
class KoIMSUserSetStatusRequest : public KOIMSObject {
public:
    static constexpr std::int32_t kOfflineStatus = 5;
    std::int32_t status = 0;
    std::string statusRemark;
};

// The own profile ("query", 3.0); no fields asks for the default list.
class KoIMSUserQueryRequest : public KOIMSObject {
public:
    static constexpr const char* kDefaultFields =
        "zantoid;key;nickname;personal_comment;email;head;name;sex;birthday;phone;friendly_level;tmsg_"
        "policy;";
    KoIMSUserQueryRequest();
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;

    std::vector<std::string> queryFields;
};

// The client's abilities ("set_ability", 1.0); an absent flag is not written,
// `time` (ms) only when above 0, in whole seconds.
class KoIMSUserSetAbilityRequest : public KOIMSObject {
public:
    KoIMSUserSetAbilityRequest();
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;

    std::optional<bool> group;
    std::optional<bool> publicAccount;
    std::int64_t time = 0;
};

// The device registration ("set_device", 1.0). `activeTime` (ms) is written
// only when above 0, in whole seconds; `cancel` only when not kNoCancel.
class KoIMSUserSetDeviceRequest : public KOIMSObject {
public:
    static constexpr std::uint32_t kNoCancel = 0xFFFFFFFFu;
    KoIMSUserSetDeviceRequest();
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;

    std::string deviceID;
    std::string type;
    std::int64_t activeTime = 0;
    std::uint32_t cancel = kNoCancel;
};

// Signs the account's client of `platform` off ("kickout", 1.0).
class KoIMSUserKickoutRequest : public KOIMSObject {
public:
    std::int32_t platform = 0;
};

// Server-kept settings to store ("set_data", 2.1): name -> value, in order.
class KoIMSUserSetDataRequest : public KOIMSObject {
public:
    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
};

// Server-kept settings to read ("get_data", 2.1).
class KoIMSUserGetDataRequest : public KOIMSObject {
public:
    std::vector<std::string> fields;
};

// Pins (`isSet`) or unpins a chat ("set_vip", 1.1); `setTime` 0 is not written.
class KoIMSUserSetStickRequest : public KOIMSObject {
public:
    std::int32_t chatType = 0;
    std::int64_t chatId = 0;
    bool isSet = false;
    std::int64_t setTime = 0;
};

// A session-cookie request; a model only, nothing sends it.
class KoIMSUserGetZantoZTUSSRequest : public KOIMSObject {
public:
    std::int64_t userID = 0;
    std::string account;
    std::string password;
    std::int32_t lid_type = 0;
    std::string ztuss;
    std::string ptoken;
    std::string stoken;
};

}  // namespace ko
