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
    std::int32_t status() const { return m_status; }
    void setStatus(std::int32_t value) { m_status = value; }
    std::uint32_t localeID() const { return m_localeID; }
    void setLocaleID(std::uint32_t value) { m_localeID = value; }
    const std::string& imversion() const { return m_imversion; }
    void setImversion(std::string value) { m_imversion = std::move(value); }
    const std::string& pcCode() const { return m_pcCode; }
    void setPcCode(std::string value) { m_pcCode = std::move(value); }
    std::int64_t ability() const { return m_ability; }
    void setAbility(std::int64_t value) { m_ability = value; }
    bool pubAbility() const { return m_pubAbility; }
    void setPubAbility(bool value) { m_pubAbility = value; }

private:
    std::int32_t m_status = 0;
    std::uint32_t m_localeID = 0;
    std::string m_imversion;
    std::string m_pcCode;
    std::int64_t m_ability = 0;
    bool m_pubAbility = false;
};

// The presence status ("set", 2.0). Status 5 (offline) is never sent.
class KoIMSUserSetStatusRequest : public KOIMSObject {
public:
    static constexpr std::int32_t kOfflineStatus = 5;

    std::int32_t status() const { return m_status; }
    void setStatus(std::int32_t value) { m_status = value; }
    const std::string& statusRemark() const { return m_statusRemark; }
    void setStatusRemark(std::string value) { m_statusRemark = std::move(value); }

private:
    std::int32_t m_status = 0;
    std::string m_statusRemark;
};

// The own profile ("query", 3.0); no fields asks for the default list.
class KoIMSUserQueryRequest : public KOIMSObject {
public:
    static constexpr const char* kDefaultFields =
        "zantoid;key;nickname;personal_comment;email;head;name;sex;birthday;phone;friendly_level;tmsg_"
        "policy;";
    KoIMSUserQueryRequest();
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;

    const std::vector<std::string>& queryFields() const { return m_queryFields; }
    void setQueryFields(std::vector<std::string> value) { m_queryFields = std::move(value); }

private:
    std::vector<std::string> m_queryFields;
};

// The client's abilities ("set_ability", 1.0); an absent flag is not written,
// `time` (ms) only when above 0, in whole seconds.
class KoIMSUserSetAbilityRequest : public KOIMSObject {
public:
    KoIMSUserSetAbilityRequest();
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;

    const std::optional<bool>& group() const { return m_group; }
    void setGroup(std::optional<bool> value) { m_group = std::move(value); }
    const std::optional<bool>& publicAccount() const { return m_publicAccount; }
    void setPublicAccount(std::optional<bool> value) { m_publicAccount = std::move(value); }
    std::int64_t time() const { return m_time; }
    void setTime(std::int64_t value) { m_time = value; }

private:
    std::optional<bool> m_group;
    std::optional<bool> m_publicAccount;
    std::int64_t m_time = 0;
};

// The device registration ("set_device", 1.0). `activeTime` (ms) is written
// only when above 0, in whole seconds; `cancel` only when not kNoCancel.
class KoIMSUserSetDeviceRequest : public KOIMSObject {
public:
    static constexpr std::uint32_t kNoCancel = 0xFFFFFFFFu;
    KoIMSUserSetDeviceRequest();
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;

    const std::string& deviceID() const { return m_deviceID; }
    void setDeviceID(std::string value) { m_deviceID = std::move(value); }
    const std::string& type() const { return m_type; }
    void setType(std::string value) { m_type = std::move(value); }
    std::int64_t activeTime() const { return m_activeTime; }
    void setActiveTime(std::int64_t value) { m_activeTime = value; }
    std::uint32_t cancel() const { return m_cancel; }
    void setCancel(std::uint32_t value) { m_cancel = value; }

private:
    std::string m_deviceID;
    std::string m_type;
    std::int64_t m_activeTime = 0;
    std::uint32_t m_cancel = kNoCancel;
};

// Signs the account's client of `platform` off ("kickout", 1.0).
class KoIMSUserKickoutRequest : public KOIMSObject {
public:
    std::int32_t platform() const { return m_platform; }
    void setPlatform(std::int32_t value) { m_platform = value; }

private:
    std::int32_t m_platform = 0;
};

// Server-kept settings to store ("set_data", 2.1): name -> value, in order.
class KoIMSUserSetDataRequest : public KOIMSObject {
public:
    const nlohmann::ordered_json& fields() const { return m_fields; }
    void setFields(nlohmann::ordered_json value) { m_fields = std::move(value); }

private:
    nlohmann::ordered_json m_fields = nlohmann::ordered_json::object();
};

// Server-kept settings to read ("get_data", 2.1).
class KoIMSUserGetDataRequest : public KOIMSObject {
public:
    const std::vector<std::string>& fields() const { return m_fields; }
    void setFields(std::vector<std::string> value) { m_fields = std::move(value); }

private:
    std::vector<std::string> m_fields;
};

// A chat's pinning: which chat, pinned (`isSet`) or not, and when.
class KoIMSStickInfo : public KOIMSObject {
public:
    std::int32_t chatType() const { return m_chatType; }
    void setChatType(std::int32_t value) { m_chatType = value; }
    std::int64_t chatId() const { return m_chatId; }
    void setChatId(std::int64_t value) { m_chatId = value; }
    bool isSet() const { return m_isSet; }
    void setIsSet(bool value) { m_isSet = value; }
    std::int64_t setTime() const { return m_setTime; }
    void setSetTime(std::int64_t value) { m_setTime = value; }

private:
    std::int32_t m_chatType = 0;
    std::int64_t m_chatId = 0;
    bool m_isSet = false;
    std::int64_t m_setTime = 0;
};

// Pins (`isSet`) or unpins a chat ("set_vip", 1.1); `setTime` 0 is not written.
class KoIMSUserSetStickRequest : public KoIMSStickInfo {};

// A session-cookie request; a model only, nothing sends it.
class KoIMSUserGetZantoZTUSSRequest : public KOIMSObject {
public:
    std::int64_t userID() const { return m_userID; }
    void setUserID(std::int64_t value) { m_userID = value; }
    const std::string& account() const { return m_account; }
    void setAccount(std::string value) { m_account = std::move(value); }
    const std::string& password() const { return m_password; }
    void setPassword(std::string value) { m_password = std::move(value); }
    std::int32_t lid_type() const { return m_lid_type; }
    void setLid_type(std::int32_t value) { m_lid_type = value; }
    const std::string& ztuss() const { return m_ztuss; }
    void setZtuss(std::string value) { m_ztuss = std::move(value); }
    const std::string& ptoken() const { return m_ptoken; }
    void setPtoken(std::string value) { m_ptoken = std::move(value); }
    const std::string& stoken() const { return m_stoken; }
    void setStoken(std::string value) { m_stoken = std::move(value); }

private:
    std::int64_t m_userID = 0;
    std::string m_account;
    std::string m_password;
    std::int32_t m_lid_type = 0;
    std::string m_ztuss;
    std::string m_ptoken;
    std::string m_stoken;
};

}  // namespace ko
