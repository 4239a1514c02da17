#include "Biz/Common/PreferenceManager.h"

#include "Biz/Framework/EventPort.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Util/Environment.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IConversationManager.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/UserDefaults.h"

#include <cstdlib>

namespace ko {

namespace {

// One lock over every read-modify-write of a per-user dictionary: the store
// is process-wide, and so are the dictionaries in it.
std::mutex& preferenceWriteLock() {
    static std::mutex lock;
    return lock;
}

std::string shortcutText(const KeyboardShortcut& value) {
    return std::to_string(static_cast<long>(value.modifiers)) + "," +
           std::to_string(static_cast<long>(value.key));
}

// The integer value of a text as the store's readers take it: leading
// spaces, an optional sign, the digits; anything else reads as 0.
long long preferenceIntegerOf(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::optional<std::pair<long long, long long>> twoParts(const std::optional<nlohmann::ordered_json>& stored) {
    if (!stored || !stored->is_string()) return std::nullopt;
    const std::string text = stored->get<std::string>();
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::string first = text.substr(0, comma);
    std::string second = text.substr(comma + 1);
    second = second.substr(0, second.find(','));
    return std::make_pair(preferenceIntegerOf(first), preferenceIntegerOf(second));
}

bool jsonBool(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return preferenceIntegerOf(value.get<std::string>()) != 0;
    return false;
}

std::int64_t jsonInt(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
    if (value.is_string()) return preferenceIntegerOf(value.get<std::string>());
    return 0;
}

bool isKnownFontSize(std::int64_t size) {
    return size == 13 || size == 14 || size == 16 || size == 18 || size == 20;
}

}  // namespace

PreferenceManager::PreferenceManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp)
    : BaseManager(bizFacadeImp, "PreferenceManager") {
    m_defaultSetting = Json{
        {"openWndShortcut", shortcutText({46, 0x140000})},
        {"captureShortcut", shortcutText({0, 0x120000})},
        {"sendMsgWay", 1},
        {"fontSize", 13},
        {"isShowMsgTip", true},
        {"isShowMsgContent", true},
        {"isShowMsgTipInWirelessCast", false},
        {"isEnableShakeWindow", true},
        {"isShowBlockShakeTip", true},
        {"isAutoUpdate", true},
        {"isPartitionWindow", true},
        {"isRunableFileCheck", true},
        {"IsShowMultiLangName", false},
        {"translateLanguage", 0},
        {"isAutoTranslateLanguage", false},
        {"autoSwitch", "1,300"},
        {"mutiSelect", true},
        {"isOpenSoundCues", true},
        {"isShowGroupAssistant", true},
        {"isStickGroupAssistant", false},
        {"groupAssistantStickTime", 0},
        {"isShowGroupAssistantGuide", true},
        {"isShowGroupAssistantToastGuide", true},
        {"groupAssistantActiveTime", 0},
        {"IsShowForwardCreateKoChatGuide", false},
        {"IsShowPartitionChatWindowGuideViewKey", false},
        {"FirstMobileSecurityView", false},
        {"IsShowCalendarGuide", false},
        {"IsOpenCalendarStatus", true},
        {"CalendarListViewType", 1},
        {"CalendarSyncExchange", true},
        {"ShowRobotCmdGuide", true},
    };
    const WeakOwner owner(static_cast<const void*>(this));
    m_onAutoSwitchChanged = EventPort::create(owner);
    m_onFontSizeChanged = EventPort::create(owner);
    m_onCaptureShortcutChanged = EventPort::create(owner);
    m_onRegisterShortcut = EventPort::create(owner);
    m_onMutiSelectChange = EventPort::create(owner);
    m_onGroupAssistantChanged = EventPort::create(owner);
    m_onOpenCalendarStatusChanged = EventPort::create(owner);
}

PreferenceManager::~PreferenceManager() = default;

// --- Store access ---------------------------------------------------------------------

std::string PreferenceManager::userKey() const {
    return std::to_string(currentUserId());
}

std::optional<PreferenceManager::Json> PreferenceManager::userDefaultsValueForKey(
    const std::string& key) const {
    const std::string user = userKey();
    const auto dictionary = UserDefaults::standard().object(user);
    if (!dictionary || !dictionary->is_object()) {
        KO_LOG(LogHelper::kInfo, "用户首选配置项为空uidstr=" + user + ",key=" + key);
        return std::nullopt;
    }
    const auto found = dictionary->find(key);
    if (found == dictionary->end() || found->is_null()) return std::nullopt;
    return *found;
}

void PreferenceManager::updateUserDefaults(const std::optional<Json>& value, const std::string& key) {
    const std::string user = userKey();
    {
        std::lock_guard guard(preferenceWriteLock());
        UserDefaults& store = UserDefaults::standard();
        auto dictionary = store.object(user).value_or(Json::object());
        if (!dictionary.is_object()) dictionary = Json::object();
        if (value)
            dictionary[key] = *value;
        else
            dictionary.erase(key);
        store.setObject(user, std::move(dictionary));
        store.synchronize();
    }
    KO_LOG(LogHelper::kInfo, "更新用户首选配置项:uidstr=" + user + ",key=" + key +
                                 ",value=" + (value ? MiscHelper::jsonStringFromObject(*value) : "(null)"));
}

std::optional<PreferenceManager::Json> PreferenceManager::valueOrDefault(const std::string& key) const {
    if (auto stored = userDefaultsValueForKey(key)) return stored;
    const auto found = m_defaultSetting.find(key);
    if (found == m_defaultSetting.end()) return std::nullopt;
    return *found;
}

bool PreferenceManager::boolValue(const std::string& key) const {
    const auto value = valueOrDefault(key);
    return value && jsonBool(*value);
}

std::int64_t PreferenceManager::intValue(const std::string& key) const {
    const auto value = valueOrDefault(key);
    return value ? jsonInt(*value) : 0;
}

std::int64_t PreferenceManager::getCachedSettingForKey(const std::string& key) const {
    return intValue(key);
}

std::optional<KeyboardShortcut> PreferenceManager::parseShortcut(const std::optional<Json>& stored) {
    const auto parts = twoParts(stored);
    if (!parts) return std::nullopt;
    return KeyboardShortcut{static_cast<int>(parts->second), static_cast<unsigned>(parts->first)};
}

std::optional<AutoSwitchLeaveStatus> PreferenceManager::parseAutoSwitch(const std::optional<Json>& stored) {
    const auto parts = twoParts(stored);
    if (!parts) return std::nullopt;
    return AutoSwitchLeaveStatus::initWitchIsAutoSwitch(parts->first != 0,
                                                        static_cast<std::int32_t>(parts->second));
}

std::optional<KeyboardShortcut> PreferenceManager::shortcutUserDefaultsForKey(const std::string& key) const {
    return parseShortcut(userDefaultsValueForKey(key));
}

void PreferenceManager::updateShortcutUserDefaults(const std::optional<KeyboardShortcut>& value,
                                                   const std::string& key) {
    updateUserDefaults(Json(shortcutText(value.value_or(KeyboardShortcut{}))), key);
}

std::optional<AutoSwitchLeaveStatus> PreferenceManager::autoSwitchUserDefaultsForKey(
    const std::string& key) const {
    return parseAutoSwitch(userDefaultsValueForKey(key));
}

void PreferenceManager::updateAutoSwitchUserDefaults(const AutoSwitchLeaveStatus& status,
                                                     const std::string& key) {
    updateUserDefaults(
        Json(std::to_string(status.isAutoSwitch ? 1 : 0) + "," + std::to_string(status.switchTime)), key);
}

// --- Loaders -------------------------------------------------------------------------

std::optional<KeyboardShortcut> PreferenceManager::getOpenWndShortcut() const {
    if (auto stored = shortcutUserDefaultsForKey("openWndShortcut")) return stored;
    return parseShortcut(m_defaultSetting["openWndShortcut"]);
}

std::optional<KeyboardShortcut> PreferenceManager::getCaptureShortcut() const {
    if (auto stored = shortcutUserDefaultsForKey("captureShortcut")) return stored;
    return parseShortcut(m_defaultSetting["captureShortcut"]);
}

std::int64_t PreferenceManager::getSendMsgWay() const {
    return intValue("sendMsgWay");
}

std::int32_t PreferenceManager::getFontSize() {
    const std::int64_t size = intValue("fontSize");
    if (isKnownFontSize(size)) return static_cast<std::int32_t>(size);
    updateUserDefaults(Json(13), "fontSize");
    return 13;
}

AutoSwitchLeaveStatus PreferenceManager::getAutoSwitch() const {
    if (auto stored = autoSwitchUserDefaultsForKey("autoSwitch")) return *stored;
    return *parseAutoSwitch(m_defaultSetting["autoSwitch"]);
}

std::int64_t PreferenceManager::getGroupAssistantStickTime() const {
    return intValue("groupAssistantStickTime");
}
std::int64_t PreferenceManager::getGroupAssistantActiveTime() const {
    return intValue("groupAssistantActiveTime");
}
bool PreferenceManager::getIsOpenSoundCues() const {
    return boolValue("isOpenSoundCues");
}
bool PreferenceManager::getIsShowForwardCreateKoChatGuide() const {
    return boolValue("IsShowForwardCreateKoChatGuide");
}
bool PreferenceManager::isNeedShowMsgTip() const {
    return boolValue("isShowMsgTip");
}
bool PreferenceManager::isNeedShowMsgContent() const {
    return boolValue("isShowMsgContent");
}
bool PreferenceManager::isNeedAutoUpdate() const {
    return boolValue("isAutoUpdate");
}
bool PreferenceManager::isNeedPartitionWindow() const {
    return boolValue("isPartitionWindow");
}
bool PreferenceManager::isNeedRunableFileCheck() const {
    return boolValue("isRunableFileCheck");
}
bool PreferenceManager::isNeedShowGroupAssistant() const {
    return boolValue("isShowGroupAssistant");
}
bool PreferenceManager::isNeedStickGroupAssistant() const {
    return boolValue("isStickGroupAssistant");
}
bool PreferenceManager::isNeedShowGroupAssistantGuide() const {
    return boolValue("isShowGroupAssistantGuide");
}
bool PreferenceManager::isNeedShowGroupAssistantToastGuide() const {
    return boolValue("isShowGroupAssistantToastGuide");
}

bool PreferenceManager::isNeedShowMultiLangName() const {
    const int language = m_languageSource ? m_languageSource() : Environment::getCurrentLanguage();
    if (language == 1) return false;
    return boolValue("IsShowMultiLangName");
}

void PreferenceManager::printLastPreferenceSettings() const {
    const std::string user = userKey();
    const auto dictionary = UserDefaults::standard().object(user);
    KO_LOG(LogHelper::kInfo, "用户上次首选配置项:uidstr=" + user + ",dict=" +
                                 (dictionary ? MiscHelper::jsonStringFromObject(*dictionary) : "(null)"));
}

void PreferenceManager::loadPreferenceInfo() {
    printLastPreferenceSettings();
    {
        auto open = getOpenWndShortcut();
        auto capture = getCaptureShortcut();
        std::lock_guard guard(m_valueLock);
        m_openWndShortcut = open;
        m_captureShortcut = capture;
    }
    m_sendMsgWay = getSendMsgWay();
    m_fontSize = getFontSize();
    m_isShowMsgTip = isNeedShowMsgTip();
    {
        const auto status = getAutoSwitch();
        std::lock_guard guard(m_valueLock);
        m_autoSwitch = status;
    }
    m_isShowMsgContent = isNeedShowMsgContent();
    m_isAutoUpdate = isNeedAutoUpdate();
    m_isPartitionWindow = isNeedPartitionWindow();
    m_isRunableFileCheck = isNeedRunableFileCheck();
    (void)isEnableShakeWindow();
    m_isShowGroupAssistant = isNeedShowGroupAssistant();
    m_isStickGroupAssistant = isNeedStickGroupAssistant();
    m_groupAssistantStickTime = getGroupAssistantStickTime();
    (void)isShowBlockShakeTip();
    m_isOpenSoundCues = getIsOpenSoundCues();
    m_groupAssistantActiveTime = getGroupAssistantActiveTime();
    m_isShowGroupAssistantGuide = isNeedShowGroupAssistantGuide();
    m_isShowGroupAssistantToastGuide = isNeedShowGroupAssistantToastGuide();
    m_isShowForwardCreateKoChatGuide = getIsShowForwardCreateKoChatGuide();
    (void)isFirstMobileSecurityView();
    m_isShowCalendarGuide = getCachedSettingForKey("IsShowCalendarGuide") != 0;
    m_isOpenCalendarStatus = getCachedSettingForKey("IsOpenCalendarStatus") != 0;
    m_calendarListViewType = getCachedSettingForKey("CalendarListViewType");
    m_calendarSyncExchange = getCachedSettingForKey("CalendarSyncExchange") != 0;
    (void)isShowRobotCmdGuide();
    reportUserOption();
}

void PreferenceManager::reportUserOption() {
    const std::int32_t size = m_fontSize;
    const int option = size == 13 ? 1 : size == 16 ? 2 : 3;
    const auto imp = bizFacadeImp();
    const auto statistics =
        imp ? std::dynamic_pointer_cast<IStatisticManager>(imp->managerForClass("StatisticManager"))
            : nullptr;
    if (statistics) statistics->sendBusinessLog("user_option", Json{{"font_size", option}});
}

// --- Cached and read-through values ------------------------------------------------------

std::optional<KeyboardShortcut> PreferenceManager::openWndShortcut() const {
    std::lock_guard guard(m_valueLock);
    return m_openWndShortcut;
}

std::optional<KeyboardShortcut> PreferenceManager::captureShortcut() const {
    std::lock_guard guard(m_valueLock);
    return m_captureShortcut;
}

AutoSwitchLeaveStatus PreferenceManager::autoSwitch() const {
    std::lock_guard guard(m_valueLock);
    return m_autoSwitch;
}

bool PreferenceManager::isShowMsgTipInWirelessCast() const {
    return boolValue("isShowMsgTipInWirelessCast");
}
bool PreferenceManager::isEnableShakeWindow() const {
    return boolValue("isEnableShakeWindow");
}
bool PreferenceManager::isShowBlockShakeTip() const {
    return boolValue("isShowBlockShakeTip");
}
bool PreferenceManager::isMutiSelectOpen() const {
    return boolValue("mutiSelect");
}
bool PreferenceManager::isFirstMobileSecurityView() const {
    return boolValue("FirstMobileSecurityView");
}
std::int64_t PreferenceManager::translateLanguage() const {
    return intValue("translateLanguage");
}
bool PreferenceManager::isAutoTranslate() const {
    return boolValue("isAutoTranslateLanguage");
}
bool PreferenceManager::isShowRobotCmdGuide() const {
    return boolValue("ShowRobotCmdGuide");
}
bool PreferenceManager::IsShowedPartitionChatWindowGuideView() const {
    return boolValue("IsShowPartitionChatWindowGuideViewKey");
}

bool PreferenceManager::isShowMultiLangName() const {
    std::call_once(m_multiLangOnce, [this] { m_showMultiLangName = isNeedShowMultiLangName(); });
    return m_showMultiLangName;
}

// --- Changes ---------------------------------------------------------------------------

void PreferenceManager::fire(const std::shared_ptr<EventPort>& port, const std::any& data) {
    port->fireEvent(static_cast<const void*>(this), data);
}

void PreferenceManager::updateShortcut(const std::optional<KeyboardShortcut>& value, int shortcutName) {
    const bool open = shortcutName == kOpenWndShortcutName;
    const auto old = open ? openWndShortcut() : captureShortcut();
    const std::string key = open ? "openWndShortcut" : "captureShortcut";
    const unsigned tag = open ? kOpenWndShortcutTag : kCaptureShortcutTag;
    if (!value && !old) return;
    if (value && old && *value == *old) return;
    fire(m_onRegisterShortcut, RegisterShortcutEvent{old.has_value(), value.has_value(), tag, value});
    updateShortcutUserDefaults(value, key);
}

void PreferenceManager::updateOpenWndShortcut(const std::optional<KeyboardShortcut>& value) {
    updateShortcut(value, kOpenWndShortcutName);
    std::lock_guard guard(m_valueLock);
    m_openWndShortcut = value;
}

void PreferenceManager::updateCaptureShortcut(const std::optional<KeyboardShortcut>& value) {
    updateShortcut(value, kCaptureShortcutName);
    {
        std::lock_guard guard(m_valueLock);
        m_captureShortcut = value;
    }
    fire(m_onCaptureShortcutChanged);
}

void PreferenceManager::updateSendMsgWay(std::int64_t value) {
    updateUserDefaults(Json(value), "sendMsgWay");
    m_sendMsgWay = value;
}

void PreferenceManager::updateFontSize(std::int32_t value) {
    updateUserDefaults(Json(value), "fontSize");
    m_fontSize = value;
    fire(m_onFontSizeChanged);
}

#define KO_PREFERENCE_FLAG_UPDATE(Operation, key, field) \
    void PreferenceManager::Operation(bool value) {      \
        updateUserDefaults(Json(value), key);            \
        field = value;                                   \
    }
KO_PREFERENCE_FLAG_UPDATE(updateIsShowMsgTip, "isShowMsgTip", m_isShowMsgTip)
KO_PREFERENCE_FLAG_UPDATE(updateIsShowMsgContent, "isShowMsgContent", m_isShowMsgContent)
KO_PREFERENCE_FLAG_UPDATE(updateIsAutoUpdate, "isAutoUpdate", m_isAutoUpdate)
KO_PREFERENCE_FLAG_UPDATE(updateIsPartitionWindow, "isPartitionWindow", m_isPartitionWindow)
KO_PREFERENCE_FLAG_UPDATE(updateRunableFileSafeCheck, "isRunableFileCheck", m_isRunableFileCheck)
KO_PREFERENCE_FLAG_UPDATE(updateOpenSoundCues, "isOpenSoundCues", m_isOpenSoundCues)
KO_PREFERENCE_FLAG_UPDATE(updateIsShowGroupAssistantGuide, "isShowGroupAssistantGuide",
                          m_isShowGroupAssistantGuide)
KO_PREFERENCE_FLAG_UPDATE(updateIsShowGroupAssistantToastGuide, "isShowGroupAssistantToastGuide",
                          m_isShowGroupAssistantToastGuide)
KO_PREFERENCE_FLAG_UPDATE(updateIsShowForwardCreateKoChatGuide, "IsShowForwardCreateKoChatGuide",
                          m_isShowForwardCreateKoChatGuide)
KO_PREFERENCE_FLAG_UPDATE(updateIsShowCalendarGuide, "IsShowCalendarGuide", m_isShowCalendarGuide)
KO_PREFERENCE_FLAG_UPDATE(updateCalendarSyncExchange, "CalendarSyncExchange", m_calendarSyncExchange)
#undef KO_PREFERENCE_FLAG_UPDATE

// The read-through values and the marks: stored only.
void PreferenceManager::updateIsShowMsgTipInWirelessCast(bool value) {
    updateUserDefaults(Json(value), "isShowMsgTipInWirelessCast");
}
void PreferenceManager::updateIsEnableShakeWindow(bool value) {
    updateUserDefaults(Json(value), "isEnableShakeWindow");
}
void PreferenceManager::updateIsShowBlockShakeTip(bool value) {
    updateUserDefaults(Json(value), "isShowBlockShakeTip");
}
void PreferenceManager::updateIsShowMultiLangName(bool value) {
    updateUserDefaults(Json(value), "IsShowMultiLangName");
}
void PreferenceManager::updateTranslateLanguage(std::int64_t value) {
    updateUserDefaults(Json(value), "translateLanguage");
}
void PreferenceManager::updateAutoTranslateLanguage(bool value) {
    updateUserDefaults(Json(value), "isAutoTranslateLanguage");
}
void PreferenceManager::updatePartitionChatWindowGuideViewShowed() {
    updateUserDefaults(Json(true), "IsShowPartitionChatWindowGuideViewKey");
}
void PreferenceManager::updateFirstMobileSecurityView(bool value) {
    updateUserDefaults(Json(value), "FirstMobileSecurityView");
}
void PreferenceManager::updateRobotCmdGuideView(bool value) {
    updateUserDefaults(Json(value), "ShowRobotCmdGuide");
}
void PreferenceManager::updateIsFirstShowWirelessCast(bool value) {
    updateUserDefaults(Json(value), "IsFirstShowWirelessCast");
}

void PreferenceManager::updateAutoSwitch(bool isAutoSwitch, std::int32_t switchTime) {
    const auto status = AutoSwitchLeaveStatus::initWitchIsAutoSwitch(isAutoSwitch, switchTime);
    {
        std::lock_guard guard(m_valueLock);
        m_autoSwitch = status;
    }
    updateAutoSwitchUserDefaults(status, "autoSwitch");
    fire(m_onAutoSwitchChanged, status);
}

void PreferenceManager::updateMutiSelectSetting(bool value) {
    updateUserDefaults(Json(value), "mutiSelect");
    fire(m_onMutiSelectChange);
}

void PreferenceManager::updateIsShowGroupAssistant(bool value) {
    if (value == m_isShowGroupAssistant) return;
    updateUserDefaults(Json(value), "isShowGroupAssistant");
    m_isShowGroupAssistant = value;
    if (value) {
        const auto imp = bizFacadeImp();
        const auto conversations = imp ? imp->conversationManager() : nullptr;
        if (const auto conversation =
                conversations ? conversations->getGroupAssistantConversation() : nullptr) {
            conversation->setLastRead_s_basemsgid(0);
            conversation->setDeleteFlag(false);
        }
    }
    fire(m_onGroupAssistantChanged);
}

void PreferenceManager::updateIsStickGroupAssistant(bool value, std::int64_t stickTime) {
    updateUserDefaults(Json(value), "isStickGroupAssistant");
    updateUserDefaults(Json(stickTime), "groupAssistantStickTime");
    m_isStickGroupAssistant = value;
    m_groupAssistantStickTime = stickTime;
    fire(m_onGroupAssistantChanged);
}

void PreferenceManager::updateGroupAssistantActiveTime(std::int64_t value) {
    updateUserDefaults(Json(value), "groupAssistantActiveTime");
    m_groupAssistantActiveTime = value;
}

void PreferenceManager::updateIsOpenCalendarStatus(bool value) {
    if (value == m_isOpenCalendarStatus) return;
    updateUserDefaults(Json(value), "IsOpenCalendarStatus");
    m_isOpenCalendarStatus = value;
    fire(m_onOpenCalendarStatusChanged);
}

void PreferenceManager::updateCalendarListViewType(std::int64_t value) {
    updateUserDefaults(Json(value), "CalendarListViewType");
    m_calendarListViewType = value;
}

void PreferenceManager::resetGeneralPreference() {
    updateIsAutoUpdate(jsonBool(m_defaultSetting["isAutoUpdate"]));
    updateIsPartitionWindow(jsonBool(m_defaultSetting["isPartitionWindow"]));
    updateRunableFileSafeCheck(jsonBool(m_defaultSetting["isRunableFileCheck"]));
    const auto status = *parseAutoSwitch(m_defaultSetting["autoSwitch"]);
    updateAutoSwitch(status.isAutoSwitch, status.switchTime);
}

void PreferenceManager::resetChatPreference() {
    updateFontSize(static_cast<std::int32_t>(jsonInt(m_defaultSetting["fontSize"])));
    updateCaptureShortcut(parseShortcut(m_defaultSetting["captureShortcut"]));
    updateOpenWndShortcut(parseShortcut(m_defaultSetting["openWndShortcut"]));
    updateSendMsgWay(jsonInt(m_defaultSetting["sendMsgWay"]));
    updateMutiSelectSetting(jsonBool(m_defaultSetting["mutiSelect"]));
    updateOpenSoundCues(jsonBool(m_defaultSetting["isOpenSoundCues"]));
}

// --- Server-kept settings --------------------------------------------------------------

void PreferenceManager::updateFriendlyLevel(std::int64_t level, Completion callback) {
    auto request = std::make_shared<KoIMSUserSetRequest>();
    request->setFriendlyLevel(level);
    setUserInfo(request, std::move(callback));
}

void PreferenceManager::updateTmsgPolicy(std::int32_t policy, Completion callback) {
    auto request = std::make_shared<KoIMSUserSetRequest>();
    request->setTmsgPolicy(policy);
    setUserInfo(request, std::move(callback));
}

void PreferenceManager::setUserInfo(const std::shared_ptr<KoIMSUserSetRequest>& request,
                                    Completion callback) {
    const auto complete = [callback = std::move(callback)](const Error& error) {
        if (callback) callback(error);
    };
    const auto client = std::dynamic_pointer_cast<KOIMSClient>(koServer());
    const auto module = client ? client->userModule() : nullptr;
    if (!module) {
        KO_LOG(LogHelper::kWarning, "No IM client for the user setting");
        complete(Error("Server", -1));
        return;
    }
    module->userSetWithParam(
        request, [complete](const std::shared_ptr<KOIMSResponseObject>& response, const Error& error) {
            if (error) {
                complete(error);
                return;
            }
            if (response && response->ackCode() == 200)
                complete(Error{});
            else
                complete(Error(kServerErrorDomain, -1));
        });
}

// --- Events -------------------------------------------------------------------------

std::shared_ptr<IEventSource> PreferenceManager::onAutoSwitchChanged() const {
    return m_onAutoSwitchChanged;
}
std::shared_ptr<IEventSource> PreferenceManager::onFontSizeChanged() const {
    return m_onFontSizeChanged;
}
std::shared_ptr<IEventSource> PreferenceManager::onCaptureShortcutChanged() const {
    return m_onCaptureShortcutChanged;
}
std::shared_ptr<IEventSource> PreferenceManager::onRegisterShortcut() const {
    return m_onRegisterShortcut;
}
std::shared_ptr<IEventSource> PreferenceManager::onMutiSelectChange() const {
    return m_onMutiSelectChange;
}
std::shared_ptr<IEventSource> PreferenceManager::onGroupAssistantChanged() const {
    return m_onGroupAssistantChanged;
}
std::shared_ptr<IEventSource> PreferenceManager::onOpenCalendarStatusChanged() const {
    return m_onOpenCalendarStatusChanged;
}

}  // namespace ko
