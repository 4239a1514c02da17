// The answers and notices of the command word "user": the own profile, the
// paged status data of the user's organisation, the server-kept settings, the
// chat-pinning and set-data notices. The profile and the status-data pages
// read themselves from XML; the others are filled by KOIMSUserModule.
//
// Thread affinity: values built by one thread and then handed on; the set-data
// notice and its fields guard their accessors and may be read anywhere.
#pragma once

#include "Biz/IMS/KOIMSObject.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/KoIMSUserRequests.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class XmlElement;

// The signed-in user's profile. The first group is read from the `account`
// element; the second (platform .. corp_id) is left for other components.
class KoIMSUserQueryResult : public KOIMSResponseObject {
public:
    // Sets every field of the first group: a missing attribute gives the
    // absent text, false or 0.
    void getValueFromXMLElement(const XmlElement& account);

    const std::optional<std::string>& account_type() const { return m_account_type; }
    void setAccount_type(std::optional<std::string> value) { m_account_type = std::move(value); }
    const std::optional<std::string>& zantoid() const { return m_zantoid; }
    void setZantoid(std::optional<std::string> value) { m_zantoid = std::move(value); }
    const std::optional<std::string>& birthday() const { return m_birthday; }
    void setBirthday(std::optional<std::string> value) { m_birthday = std::move(value); }
    const std::optional<std::string>& email() const { return m_email; }
    void setEmail(std::optional<std::string> value) { m_email = std::move(value); }
    const std::optional<std::string>& head() const { return m_head; }
    void setHead(std::optional<std::string> value) { m_head = std::move(value); }
    const std::optional<std::string>& key() const { return m_key; }
    void setKey(std::optional<std::string> value) { m_key = std::move(value); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> value) { m_name = std::move(value); }
    const std::optional<std::string>& nickname() const { return m_nickname; }
    void setNickname(std::optional<std::string> value) { m_nickname = std::move(value); }
    const std::optional<std::string>& personal_comment() const { return m_personal_comment; }
    void setPersonal_comment(std::optional<std::string> value) { m_personal_comment = std::move(value); }
    const std::optional<std::string>& personal_desc() const { return m_personal_desc; }
    void setPersonal_desc(std::optional<std::string> value) { m_personal_desc = std::move(value); }
    const std::optional<std::string>& phone() const { return m_phone; }
    void setPhone(std::optional<std::string> value) { m_phone = std::move(value); }
    const std::optional<std::string>& vitality() const { return m_vitality; }
    void setVitality(std::optional<std::string> value) { m_vitality = std::move(value); }
    bool email_fixed() const { return m_email_fixed; }
    void setEmail_fixed(bool value) { m_email_fixed = value; }
    bool frequency_sort() const { return m_frequency_sort; }
    void setFrequency_sort(bool value) { m_frequency_sort = value; }
    bool sns_visible() const { return m_sns_visible; }
    void setSns_visible(bool value) { m_sns_visible = value; }
    bool visible() const { return m_visible; }
    void setVisible(bool value) { m_visible = value; }
    bool sns_modsign_visible() const { return m_sns_modsign_visible; }
    void setSns_modsign_visible(bool value) { m_sns_modsign_visible = value; }
    bool sns_modheadpic_visible() const { return m_sns_modheadpic_visible; }
    void setSns_modheadpic_visible(bool value) { m_sns_modheadpic_visible = value; }
    bool sns_levelup_visible() const { return m_sns_levelup_visible; }
    void setSns_levelup_visible(bool value) { m_sns_levelup_visible = value; }
    bool sns_postscript_visible() const { return m_sns_postscript_visible; }
    void setSns_postscript_visible(bool value) { m_sns_postscript_visible = value; }
    bool sns_space_visible() const { return m_sns_space_visible; }
    void setSns_space_visible(bool value) { m_sns_space_visible = value; }
    bool sns_pelmo_visible() const { return m_sns_pelmo_visible; }
    void setSns_pelmo_visible(bool value) { m_sns_pelmo_visible = value; }
    bool sns_quesk_visible() const { return m_sns_quesk_visible; }
    void setSns_quesk_visible(bool value) { m_sns_quesk_visible = value; }
    bool push_quesk_answer_switch() const { return m_push_quesk_answer_switch; }
    void setPush_quesk_answer_switch(bool value) { m_push_quesk_answer_switch = value; }
    bool push_quesk_question_switch() const { return m_push_quesk_question_switch; }
    void setPush_quesk_question_switch(bool value) { m_push_quesk_question_switch = value; }
    bool push_quesk_setbestanswer_switch() const { return m_push_quesk_setbestanswer_switch; }
    void setPush_quesk_setbestanswer_switch(bool value) { m_push_quesk_setbestanswer_switch = value; }
    bool push_velmo_goodeditor_switch() const { return m_push_velmo_goodeditor_switch; }
    void setPush_velmo_goodeditor_switch(bool value) { m_push_velmo_goodeditor_switch = value; }
    bool push_space_addfriend_switch() const { return m_push_space_addfriend_switch; }
    void setPush_space_addfriend_switch(bool value) { m_push_space_addfriend_switch = value; }
    bool push_space_leavemessage_switch() const { return m_push_space_leavemessage_switch; }
    void setPush_space_leavemessage_switch(bool value) { m_push_space_leavemessage_switch = value; }
    bool push_space_blogremark_switch() const { return m_push_space_blogremark_switch; }
    void setPush_space_blogremark_switch(bool value) { m_push_space_blogremark_switch = value; }
    bool personal_comment_bind_ipelmo_switch() const { return m_personal_comment_bind_ipelmo_switch; }
    void setPersonal_comment_bind_ipelmo_switch(bool value) { m_personal_comment_bind_ipelmo_switch = value; }
    std::int64_t friendly_level() const { return m_friendly_level; }
    void setFriendly_level(std::int64_t value) { m_friendly_level = value; }
    std::int32_t info_open_level() const { return m_info_open_level; }
    void setInfo_open_level(std::int32_t value) { m_info_open_level = value; }
    std::uint32_t psp_msg_count() const { return m_psp_msg_count; }
    void setPsp_msg_count(std::uint32_t value) { m_psp_msg_count = value; }
    std::int32_t sex() const { return m_sex; }
    void setSex(std::int32_t value) { m_sex = value; }
    std::uint32_t tmsg_policy() const { return m_tmsg_policy; }
    void setTmsg_policy(std::uint32_t value) { m_tmsg_policy = value; }
    std::uint32_t wealth() const { return m_wealth; }
    void setWealth(std::uint32_t value) { m_wealth = value; }
    std::int32_t platform() const { return m_platform; }
    void setPlatform(std::int32_t value) { m_platform = value; }
    std::int64_t corp_id() const { return m_corp_id; }
    void setCorp_id(std::int64_t value) { m_corp_id = value; }
    const std::optional<std::string>& staffNextQtid() const { return m_staffNextQtid; }
    void setStaffNextQtid(std::optional<std::string> value) { m_staffNextQtid = std::move(value); }
    const std::optional<std::string>& corpShortName() const { return m_corpShortName; }
    void setCorpShortName(std::optional<std::string> value) { m_corpShortName = std::move(value); }
    const std::optional<std::string>& logo() const { return m_logo; }
    void setLogo(std::optional<std::string> value) { m_logo = std::move(value); }
    bool authed() const { return m_authed; }
    void setAuthed(bool value) { m_authed = value; }

private:
    std::optional<std::string> m_account_type;
    std::optional<std::string> m_zantoid;
    std::optional<std::string> m_birthday;
    std::optional<std::string> m_email;
    std::optional<std::string> m_head;
    std::optional<std::string> m_key;
    std::optional<std::string> m_name;
    std::optional<std::string> m_nickname;
    std::optional<std::string> m_personal_comment;
    std::optional<std::string> m_personal_desc;
    std::optional<std::string> m_phone;
    std::optional<std::string> m_vitality;
    bool m_email_fixed = false;
    bool m_frequency_sort = false;
    bool m_sns_visible = false;
    bool m_visible = false;
    bool m_sns_modsign_visible = false;
    bool m_sns_modheadpic_visible = false;
    bool m_sns_levelup_visible = false;
    bool m_sns_postscript_visible = false;
    bool m_sns_space_visible = false;
    bool m_sns_pelmo_visible = false;
    bool m_sns_quesk_visible = false;
    bool m_push_quesk_answer_switch = false;
    bool m_push_quesk_question_switch = false;
    bool m_push_quesk_setbestanswer_switch = false;
    bool m_push_velmo_goodeditor_switch = false;
    bool m_push_space_addfriend_switch = false;
    bool m_push_space_leavemessage_switch = false;
    bool m_push_space_blogremark_switch = false;
    bool m_personal_comment_bind_ipelmo_switch = false;
    std::int64_t m_friendly_level = 0;
    std::int32_t m_info_open_level = 0;
    std::uint32_t m_psp_msg_count = 0;
    std::int32_t m_sex = 0;
    std::uint32_t m_tmsg_policy = 0;
    std::uint32_t m_wealth = 0;
    std::int32_t m_platform = 0;
    std::int64_t m_corp_id = 0;
    std::optional<std::string> m_staffNextQtid;
    std::optional<std::string> m_corpShortName;
    std::optional<std::string> m_logo;
    bool m_authed = false;
};

// One `event` child of a status-data page.
class KoIMSUserQueryStatusDataResponseEvent {
public:
    const std::optional<std::string>& source() const { return m_source; }
    void setSource(std::optional<std::string> value) { m_source = std::move(value); }
    const std::optional<std::string>& type() const { return m_type; }
    void setType(std::optional<std::string> value) { m_type = std::move(value); }
    const std::optional<std::string>& key() const { return m_key; }
    void setKey(std::optional<std::string> value) { m_key = std::move(value); }

private:
    std::optional<std::string> m_source;
    std::optional<std::string> m_type;
    std::optional<std::string> m_key;
};

// All pages of one status-data query: the paging fields and
// `changedProperties` describe the page read last, `events` gathers the
// events of every page in order.
class KoIMSUserQueryStatusDataResponse : public KOIMSResponseObject {
public:
    // Reads one page (its root element).
    void getValueFromXMLElement(const XmlElement& root);

    bool hasNext() const { return m_hasNext; }
    void setHasNext(bool value) { m_hasNext = value; }
    const std::optional<std::string>& nextQtid() const { return m_nextQtid; }
    void setNextQtid(std::optional<std::string> value) { m_nextQtid = std::move(value); }
    // "next_qtid" (null when absent), "logo", "short_name", "corp_id" (a
    // number), "user_id", "status", "authed", each only when present.
    const nlohmann::ordered_json& changedProperties() const { return m_changedProperties; }
    void setChangedProperties(nlohmann::ordered_json value) { m_changedProperties = std::move(value); }
    const std::vector<std::shared_ptr<KoIMSUserQueryStatusDataResponseEvent>>& events() const {
        return m_events;
    }
    void setEvents(std::vector<std::shared_ptr<KoIMSUserQueryStatusDataResponseEvent>> value) {
        m_events = std::move(value);
    }

private:
    bool m_hasNext = false;
    std::optional<std::string> m_nextQtid;
    nlohmann::ordered_json m_changedProperties = nlohmann::ordered_json::object();
    std::vector<std::shared_ptr<KoIMSUserQueryStatusDataResponseEvent>> m_events;
};

// The answered server-kept settings: field name -> value text.
class KoIMSUserGetDataResponse : public KOIMSResponseObject {
public:
    const nlohmann::ordered_json& fileds() const { return m_fileds; }
    void setFileds(nlohmann::ordered_json value) { m_fileds = std::move(value); }

private:
    nlohmann::ordered_json m_fileds = nlohmann::ordered_json::object();
};

// A chat was pinned (`isSet`) or unpinned, perhaps by another client of the account.
class KoIMSSetStickNotifyResponse : public KoIMSStickInfo {};

// One changed server-kept setting.
class KoIMSUserSetDataField : public KOIMSObject {
public:
    std::string filedName() const;
    void setFiledName(std::string value);
    std::string value() const;
    void setValue(std::string value);

private:
    mutable std::mutex m_lock;
    std::string m_filedName;
    std::string m_value;
};

// The settings another client of the account changed.
class KoIMSUserSetDataNotify : public KOIMSObject {
public:
    std::vector<std::shared_ptr<KoIMSUserSetDataField>> changedFieldList() const;
    void setChangedFieldList(std::vector<std::shared_ptr<KoIMSUserSetDataField>> value);

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<KoIMSUserSetDataField>> m_changedFieldList;
};

// The answer model of the session-cookie request; nothing fills it.
class KoIMSUserGetZantoZTUSSResponse : public KOIMSResponseObject {
public:
    const std::string& ztuss() const { return m_ztuss; }
    void setZtuss(std::string value) { m_ztuss = std::move(value); }
    const std::string& ptoken() const { return m_ptoken; }
    void setPtoken(std::string value) { m_ptoken = std::move(value); }
    const std::string& stoken() const { return m_stoken; }
    void setStoken(std::string value) { m_stoken = std::move(value); }

private:
    std::string m_ztuss;
    std::string m_ptoken;
    std::string m_stoken;
};

}  // namespace ko
