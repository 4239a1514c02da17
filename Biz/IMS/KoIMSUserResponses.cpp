// Reading the profile and the status-data pages; the guarded accessors of the set-data notice.
#include "Biz/IMS/KoIMSUserResponses.h"

#include "Biz/IMS/XmlElement.h"

namespace ko {

void KoIMSUserQueryResult::getValueFromXMLElement(const XmlElement& account) {
    m_account_type = account.attributeStringValueForName("account_type");
    m_zantoid = account.attributeStringValueForName("zantoid");
    m_birthday = account.attributeStringValueForName("birthday");
    m_email = account.attributeStringValueForName("email");
    m_head = account.attributeStringValueForName("head");
    m_key = account.attributeStringValueForName("key");
    m_name = account.attributeStringValueForName("name");
    m_nickname = account.attributeStringValueForName("nickname");
    m_personal_comment = account.attributeStringValueForName("personal_comment");
    m_personal_desc = account.attributeStringValueForName("personal_desc");
    m_phone = account.attributeStringValueForName("phone");
    m_vitality = account.attributeStringValueForName("vitality");
    m_email_fixed = account.attributeBoolValueForName("email_fixed", false);
    m_frequency_sort = account.attributeBoolValueForName("frequency_sort", false);
    m_sns_visible = account.attributeBoolValueForName("sns_visible", false);
    m_visible = account.attributeBoolValueForName("visible", false);
    m_sns_modsign_visible = account.attributeBoolValueForName("sns_modsign_visible", false);
    m_sns_modheadpic_visible = account.attributeBoolValueForName("sns_modheadpic_visible", false);
    m_sns_levelup_visible = account.attributeBoolValueForName("sns_levelup_visible", false);
    m_sns_postscript_visible = account.attributeBoolValueForName("sns_postscript_visible", false);
    m_sns_space_visible = account.attributeBoolValueForName("sns_space_visible", false);
    m_sns_pelmo_visible = account.attributeBoolValueForName("sns_pelmo_visible", false);
    m_sns_quesk_visible = account.attributeBoolValueForName("sns_quesk_visible", false);
    m_push_quesk_answer_switch = account.attributeBoolValueForName("push_quesk_answer_switch", false);
    m_push_quesk_question_switch = account.attributeBoolValueForName("push_quesk_question_switch", false);
    m_push_quesk_setbestanswer_switch =
        account.attributeBoolValueForName("push_quesk_setbestanswer_switch", false);
    m_push_velmo_goodeditor_switch = account.attributeBoolValueForName("push_velmo_goodeditor_switch", false);
    m_push_space_addfriend_switch = account.attributeBoolValueForName("push_space_addfriend_switch", false);
    m_push_space_leavemessage_switch =
        account.attributeBoolValueForName("push_space_leavemessage_switch", false);
    m_push_space_blogremark_switch = account.attributeBoolValueForName("push_space_blogremark_switch", false);
    m_personal_comment_bind_ipelmo_switch =
        account.attributeBoolValueForName("personal_comment_bind_ipelmo_switch", false);
    m_friendly_level = static_cast<std::int64_t>(account.attributeIntValueForName("friendly_level", 0));
    m_info_open_level = static_cast<std::int32_t>(account.attributeIntValueForName("info_open_level", 0));
    m_psp_msg_count = static_cast<std::uint32_t>(account.attributeIntValueForName("psp_msg_count", 0));
    m_sex = static_cast<std::int32_t>(account.attributeIntValueForName("sex", 0));
    m_tmsg_policy = static_cast<std::uint32_t>(account.attributeIntValueForName("tmsg_policy", 0));
    m_wealth = static_cast<std::uint32_t>(account.attributeIntValueForName("wealth", 0));
}

void KoIMSUserQueryStatusDataResponse::getValueFromXMLElement(const XmlElement& root) {
    auto changed = nlohmann::ordered_json::object();
    m_hasNext = root.attributeBoolValueForName("has_next", false);
    m_nextQtid = root.attributeStringValueForName("next_qtid");
    changed["next_qtid"] = m_nextQtid ? nlohmann::ordered_json(*m_nextQtid) : nlohmann::ordered_json(nullptr);
    if (const auto corporation = root.elementForName("corporation"))
        parserStringValuesForNames({"logo", "short_name"}, {"corp_id"}, {}, {}, *corporation, changed);
    if (const auto ee = root.elementForName("ee"))
        parserStringValuesForNames({"user_id"}, {}, {"status"}, {"authed"}, *ee, changed);
    m_changedProperties = std::move(changed);
    auto events = m_events;
    for (const auto& element : root.elementsForName("event")) {
        auto event = std::make_shared<KoIMSUserQueryStatusDataResponseEvent>();
        event->setSource(element.attributeStringValueForName("source"));
        event->setType(element.attributeStringValueForName("type"));
        event->setKey(element.attributeStringValueForName("key"));
        events.push_back(std::move(event));
    }
    m_events = std::move(events);
}

std::string KoIMSUserSetDataField::filedName() const {
    std::lock_guard lock(m_lock);
    return m_filedName;
}

void KoIMSUserSetDataField::setFiledName(std::string value) {
    std::lock_guard lock(m_lock);
    m_filedName = std::move(value);
}

std::string KoIMSUserSetDataField::value() const {
    std::lock_guard lock(m_lock);
    return m_value;
}

void KoIMSUserSetDataField::setValue(std::string value) {
    std::lock_guard lock(m_lock);
    m_value = std::move(value);
}

std::vector<std::shared_ptr<KoIMSUserSetDataField>> KoIMSUserSetDataNotify::changedFieldList() const {
    std::lock_guard lock(m_lock);
    return m_changedFieldList;
}

void KoIMSUserSetDataNotify::setChangedFieldList(std::vector<std::shared_ptr<KoIMSUserSetDataField>> value) {
    std::lock_guard lock(m_lock);
    m_changedFieldList = std::move(value);
}

}  // namespace ko
