// The dynamic configuration request, its reader and the "log" lines.
//
// The reader is a table: each top-level element names its dictionary and its
// attributes with their defaults. Names of top-level elements are compared
// lower-cased; children of "pstn" and "voip_invite_meeting" exactly. A
// missing attribute without a default removes its key, so a later element of
// the same name never leaves a stale value behind.
#include "Biz/IMS/KOIMSConfigModule.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "platform/Deployment.h"

#include <array>
#include <chrono>
#include <ctime>
#include <optional>

namespace ko {

namespace {

using Json = nlohmann::ordered_json;

struct ConfigModuleAttribute {
    const char* attribute;
    const char* key;
    const char* defaultValue;  // nullptr: a missing attribute removes the key
};

struct ConfigModuleElement {
    const char* name;  // lower-cased
    KOIMSConfigModule::Dictionary dictionary;
    std::vector<ConfigModuleAttribute> attributes;
};

// The flat elements: one key per attribute.
const std::vector<ConfigModuleElement>& configModuleFlatElements() {
    static const std::vector<ConfigModuleElement> table = {
        {"groupfile",
         KOIMSConfigModule::kBasic,
         {{"switch", "switch", "0"},
          {"max_file_size", "max_file_size", "1073741824"},
          {"pic_size", "pic_size", "5242880"}}},
        {"mac_family_win_pop", KOIMSConfigModule::kBasic, {{"switch", "mac_family_win_pop", "0"}}},
        {"unitysearch",
         KOIMSConfigModule::kBasic,
         {{"first", "search_loading_time", nullptr},
          {"second", "search_error_time", nullptr},
          {"topic_switch", "search_topic_switch", nullptr}}},
        {"msg_cancel", KOIMSConfigModule::kBasic, {{"time_limit", "time_limit", "120"}}},
        {"relay", KOIMSConfigModule::kBasic, {{"pic_due_days", "pic_due_days", nullptr}}},
        {"kchat",
         KOIMSConfigModule::kBasic,
         {{"kchat_list_max_num", "kchat_list_max_num", "0"},
          {"batch_get_count", "batch_get_count", "0"},
          {"get_member_count", "get_member_count", "0"},
          {"max_kchatgroup_count", "max_kchatgroup_count", "0"},
          {"max_kchat_count_in_kchatgroup", "max_kchat_count_in_kchatgroup", "0"}}},
        {"relogin",
         KOIMSConfigModule::kBasic,
         {{"max_delay_ms", "max_delay_ms", "0"}, {"retry_interval_s", "retry_interval_s", "0"}}},
        {"tarn",
         KOIMSConfigModule::kFile,
         {{"switch", "switch", "0"}, {"max_user_file_size", "max_user_file_size", "4294967296"}}},
    };
    return table;
}

// "voip": every key is always written; "media_server_ip_list" defaults to the deployment's server.
constexpr std::array<std::pair<const char*, const char*>, 22> kConfigModuleVoip = {{
    {"dual_voip_outcoming_timeout", "30"},    {"multi_voip_outcoming_timeout", "55"},
    {"multi_voip_incoming_timeout", "60"},    {"multi_voip_onlyone_timeout", "30"},
    {"pstn_outcoming_timeout", "40"},         {"dual_voip_incoming_timeout", "35"},
    {"voip_enable_forward_pstn", "0"},        {"pc_wait_calling_receipt_timeout", "10"},
    {"voip_forward_pstn_wait_timeout", "20"}, {"voip_forward_pstn_wait_timeout_duo", "20"},
    {"wait_calling_receipt_timeout", "20"},   {"udp_ping_port_list", "5001"},
    {"media_server_ip_list", nullptr},        {"udp_ping_pkg_timeout_ms", "1000"},
    {"udp_ping_pkg_max_num", "10"},           {"client_media_timeout", "120"},
    {"client_media_timeout2", "15"},          {"voip_topmgr_show_dial_panel", "0"},
    {"voip_topmgr_show_phone_contacts", "0"}, {"rtp_pkg_max_interval", "1"},
    {"multi_conf_max_members", "10"},         {"voip_multi_conf_max_members", "50"},
}};

constexpr std::array<const char*, 5> kConfigModuleHttpDetect = {"accumulation_counts", "accumulation_minutes",
                                                                "high_frequency_minutes",
                                                                "high_frequnecy_counts", "switch"};

constexpr std::array<const char*, 3> kConfigModulePstnLists = {
    "skype_meeting_phonenum_regex_list", "skype_meeting_confid_regex_list", "skype_meeting_url_regex_list"};
constexpr std::array<const char*, 3> kConfigModulePstnTexts = {
    "auto_dial_key_interval", "auto_dial_wait_interval", "auto_comma_wait_interval"};

std::string configModuleLower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The texts of the element's "item" children, in order.
Json configModuleItems(const XmlElement& element) {
    Json items = Json::array();
    for (const auto& item : element.elementsForName("item")) items.push_back(item.stringValue());
    return items;
}

void configModuleFlat(const ConfigModuleElement& row, const XmlElement& element, Json& dictionary) {
    for (const auto& attribute : row.attributes) {
        auto value = element.attributeStringValueForName(attribute.attribute);
        if (!value && attribute.defaultValue) value = attribute.defaultValue;
        if (value)
            dictionary[attribute.key] = *value;
        else
            dictionary.erase(attribute.key);
    }
}

// Keys whose attribute is missing are left out of the nested dictionary.
Json configModuleHttpDetect(const XmlElement& element) {
    Json detect = Json::object();
    for (const char* name : kConfigModuleHttpDetect)
        if (auto value = element.attributeStringValueForName(name)) detect[name] = *value;
    return detect;
}

Json configModuleRiskMessages(const XmlElement& element) {
    Json hints = Json::array();
    for (const auto& hint : element.children()) {
        if (configModuleLower(hint.name()) != "hint") continue;
        const std::string type = hint.attributeStringValueForName("type", "");
        Json sides = Json::array();
        if (!type.empty()) {
            for (const auto& side : hint.children()) {
                if (side.name().empty()) continue;
                Json texts = Json::array();
                for (const auto& text : side.children()) {
                    const auto language = configModuleLower(text.name());
                    const auto value = text.stringValue();
                    if ((language == "chinese" || language == "english") && !value.empty())
                        texts.push_back(Json{{language, value}});
                }
                sides.push_back(Json{{side.name(), std::move(texts)}});
            }
        }
        hints.push_back(Json{{type, std::move(sides)}});
    }
    return hints;
}

void configModuleVoip(const XmlElement& element, const std::string& mediaServer, Json& dictionary) {
    for (const auto& [name, fallback] : kConfigModuleVoip)
        dictionary[name] = element.attributeStringValueForName(name, fallback ? fallback : mediaServer);
}

void configModulePstn(const XmlElement& element, Json& dictionary) {
    for (const auto& child : element.children()) {
        const auto name = child.name();
        for (const char* list : kConfigModulePstnLists)
            if (name == list) dictionary[name] = configModuleItems(child);
        for (const char* text : kConfigModulePstnTexts)
            if (name == text) dictionary[name] = child.stringValue();
    }
}

void configModuleMeeting(const XmlElement& element, Json& dictionary) {
    for (const auto& child : element.children()) {
        const auto name = child.name();
        if (name == "card_pattern") {
            for (const auto& pattern : child.children())
                if (!pattern.name().empty()) dictionary[pattern.name()] = configModuleItems(pattern);
        } else if (name == "voip_web_entry_url_pattern") {
            dictionary[name] = configModuleItems(child);
        }
    }
}

// "yyyy-MM-dd-HH:mm:ss:SSS" in local time.
std::string configModuleLogTime() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d:%02d:%02d:%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace

KOIMSConfigModule::KOIMSConfigModule(std::weak_ptr<IKOIMSClient> client,
                                     std::optional<std::string> mediaServer)
    : KOIMSMoudle(std::move(client)),
      m_mediaServer(mediaServer ? std::move(*mediaServer)
                                : Deployment::instance().string(kMediaServerSetting).value_or("")) {}

std::string KOIMSConfigModule::cTag() const {
    std::lock_guard guard(m_tag->lock);
    return m_tag->tag;
}

void KOIMSConfigModule::setCTag(std::string tag) {
    std::lock_guard guard(m_tag->lock);
    m_tag->tag = std::move(tag);
}

std::vector<Json> KOIMSConfigModule::readDynamicConfig(const XmlElement& root,
                                                       const std::string& mediaServer) {
    std::vector<Json> dictionaries(kCount, Json::object());
    auto& basic = dictionaries[kBasic];
    for (const auto& element : root.children()) {
        const auto name = configModuleLower(element.name());
        bool flat = false;
        for (const auto& row : configModuleFlatElements()) {
            if (name != row.name) continue;
            configModuleFlat(row, element, dictionaries[row.dictionary]);
            flat = true;
        }
        if (flat) continue;
        if (name == "http_detect")
            basic["http_detect"] = configModuleHttpDetect(element);
        else if (name == "risk_msg")
            basic["risk_msg"] = configModuleRiskMessages(element);
        else if (name == "voip")
            configModuleVoip(element, mediaServer, dictionaries[kCallTimeouts]);
        else if (name == "pstn")
            configModulePstn(element, dictionaries[kTelephone]);
        else if (name == "voip_invite_meeting")
            configModuleMeeting(element, dictionaries[kMeetingPatterns]);
    }
    return dictionaries;
}

void KOIMSConfigModule::configGetDynamicConfig(ConfigResult completion) {
    const auto owner = client();
    if (!owner) {
        const auto error = clientGoneError("get_dynamic_config");
        if (completion) completion(nullptr, error);
        return;
    }
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, owner->getNextSeq(), false, koIMSPackedVersion(2, 0));
    packet->addHeader("method", "get_dynamic_config");
    if (const auto tag = cTag(); !tag.empty()) packet->addHeader("ctag", tag);
    packet->addHeader("client_version",
                      Environment::versionNameInServerFormat() + "_" + Environment::buildTime());
    packet->addLonglongHeader("uid", owner->getCurrentUserID());
    packet->endHeader();
    owner->sendPacket(
        std::move(packet), [tagBox = m_tag, mediaServer = m_mediaServer, completion = std::move(completion)](
                               const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (error || !answer) {
                if (completion) completion(nullptr, error);
                return;
            }
            auto response = std::make_shared<KOIMSResponseObject>();
            response->setAckCode(answer->getResponseCode());
            {
                std::lock_guard guard(tagBox->lock);
                tagBox->tag = answer->getStringHeader("ctag", "");
            }
            const auto text = answer->getTextContent();
            const auto root = text && !text->empty() ? XmlElement::elementFromString(*text) : std::nullopt;
            if (root) {
                std::vector<std::any> data;
                for (auto& dictionary : readDynamicConfig(*root, mediaServer))
                    data.emplace_back(std::move(dictionary));
                response->setData(std::move(data));
            } else {
                const std::string reason = "configGetDynamicConfig parse xml failed.";
                response->setError(
                    Error(kKOIMSModuleErrorDomain, -1, reason, {{kKOIMSFailureReasonKey, reason}}));
            }
            if (completion) completion(response, Error());
        });
}

void KOIMSConfigModule::sendLog(const std::string& text) {
    const auto owner = client();
    if (!owner || !owner->serverConnected()) return;
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kLogCommand, owner->getNextSeq(), false, koIMSPackedVersion(1, 0));
    packet->addHeader("method", "LocalLog");
    packet->addLonglongHeader("uid", owner->getCurrentUserID());
    packet->addIntHeader("client_type", 1);
    packet->addTextContent(text);
    owner->sendPacket(std::move(packet), nullptr);
}

void KOIMSConfigModule::sendLog(const std::string& op, const std::string& detail,
                                const std::string& userName) {
    const auto owner = client();
    const int zantoer = owner && owner->getZantoer() ? 1 : 0;
    sendLog("op=" + op + " " + detail + " platform=4 account=" + userName +
            " zantoer=" + std::to_string(zantoer) + " ver=" + Environment::versionNameInServerFormat() +
            " logtime=" + configModuleLogTime());
}

void KOIMSConfigModule::sendLog(const std::string& op, const nlohmann::ordered_json& params) {
    // Only a dictionary gives JSON text; anything else is reported, not sent.
    const std::string json =
        params.is_object() ? StringHelper::JSONStringWithDictionary(params) : std::string();
    if (json.empty()) {
        LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__PRETTY_FUNCTION__, __LINE__),
                                "sendlog params to string error or params string is empty, error: (null)");
        return;
    }
    sendLog("op=" + op + " data=" + json);
}

}  // namespace ko
