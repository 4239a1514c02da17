// ko::PreferenceManager: the signed-in user's client preferences: the two
// global hot keys, the send key, the message font size, notification switches,
// automatic away, the group assistant, calendar options, translation choices
// and marks that one-time guides were shown.
//
// Values live in the standard user-defaults store, one dictionary per user
// under the user id in decimal; every read falls back to the default table,
// every write stores the whole dictionary and synchronises at once. Hot keys
// are stored as "<modifier flags>,<key code>" (the platform-neutral codes of
// the defaults below: Shift 0x20000, Control 0x40000, Command 0x100000);
// automatic away as "<0|1>,<seconds>". Registering hot keys is the UI's.
//
// The friendly level and the temporary-message policy are kept on the server
// and sent there through the IM user module; nothing of them is stored here.
//
// Thread affinity: every operation runs on the caller's thread and events
// reach their listeners synchronously there. Each read-modify-write of the
// per-user dictionary holds one process-wide lock, so writers on different
// threads never lose each other's changes.
#pragma once

#include "Biz/Facade/BaseManager.h"
#include "Biz/interfaces/IPreferenceManager.h"
#include "Biz/interfaces/IPreferenceManagerForUI.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ko {

class EventPort;
class IEventSource;
class KoIMSUserSetRequest;

// The automatic-away setting: whether the status turns away when idle, and
// after how many seconds.
struct AutoSwitchLeaveStatus {
    bool isAutoSwitch = false;
    std::int32_t switchTime = 0;

    static AutoSwitchLeaveStatus initWitchIsAutoSwitch(bool isAutoSwitch, std::int32_t switchTime) {
        return AutoSwitchLeaveStatus{isAutoSwitch, switchTime};
    }
    bool operator==(const AutoSwitchLeaveStatus&) const = default;
};

// The data of onRegisterShortcut: unregister the hot key of `tag`, then
// register `shortcutValue` under it when `isRegister` and a value is given.
struct RegisterShortcutEvent {
    bool isUnregister = false;
    bool isRegister = false;
    unsigned tag = 0;
    std::optional<KeyboardShortcut> shortcutValue;
};

class PreferenceManager : public BaseManager, public IPreferenceManager, public IPreferenceManagerForUI {
public:
    using Json = nlohmann::ordered_json;
    using Completion = std::function<void(const Error& error)>;

    // Hot-key tags, shared with the hot-key registrar.
    static constexpr unsigned kCaptureShortcutTag = 1;
    static constexpr unsigned kOpenWndShortcutTag = 3;
    // Names given to updateShortcut().
    static constexpr int kOpenWndShortcutName = 1;
    static constexpr int kCaptureShortcutName = 2;
    static constexpr const char* kServerErrorDomain = "com.zanto.ko";

    explicit PreferenceManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp);
    ~PreferenceManager() override;

    // --- Store access ------------------------------------------------------------
    const Json& defaultSetting() const { return m_defaultSetting; }
    std::optional<Json> userDefaultsValueForKey(const std::string& key) const;
    // Stores the value (none removes the key).
    void updateUserDefaults(const std::optional<Json>& value, const std::string& key);
    std::int64_t getCachedSettingForKey(const std::string& key) const;
    std::optional<KeyboardShortcut> shortcutUserDefaultsForKey(const std::string& key) const;
    void updateShortcutUserDefaults(const std::optional<KeyboardShortcut>& value, const std::string& key);
    std::optional<AutoSwitchLeaveStatus> autoSwitchUserDefaultsForKey(const std::string& key) const;
    void updateAutoSwitchUserDefaults(const AutoSwitchLeaveStatus& status, const std::string& key);

    // --- Loading -------------------------------------------------------------------
    void loadPreferenceInfo() override;
    std::optional<KeyboardShortcut> getOpenWndShortcut() const;
    std::optional<KeyboardShortcut> getCaptureShortcut() const;
    std::int64_t getSendMsgWay() const;
    // A stored size other than 13, 14, 16, 18, 20 is replaced by 13, in the store too.
    std::int32_t getFontSize();
    AutoSwitchLeaveStatus getAutoSwitch() const;
    std::int64_t getGroupAssistantStickTime() const;
    std::int64_t getGroupAssistantActiveTime() const;
    bool getIsOpenSoundCues() const;
    bool getIsShowForwardCreateKoChatGuide() const;
    bool isNeedShowMsgTip() const;
    bool isNeedShowMsgContent() const;
    bool isNeedAutoUpdate() const;
    bool isNeedPartitionWindow() const;
    bool isNeedRunableFileCheck() const;
    bool isNeedShowMultiLangName() const;
    bool isNeedShowGroupAssistant() const;
    bool isNeedStickGroupAssistant() const;
    bool isNeedShowGroupAssistantGuide() const;
    bool isNeedShowGroupAssistantToastGuide() const;
    void printLastPreferenceSettings() const;
    // Sends "user_option" {"font_size": 1 for 13, 2 for 16, 3 otherwise}.
    void reportUserOption();

    // --- Cached values -------------------------------------------------------------------
    std::optional<KeyboardShortcut> openWndShortcut() const override;
    std::optional<KeyboardShortcut> captureShortcut() const override;
    std::int64_t sendMsgWay() const { return m_sendMsgWay; }
    std::int32_t fontSize() const { return m_fontSize; }
    AutoSwitchLeaveStatus autoSwitch() const;
    bool isShowMsgTip() const { return m_isShowMsgTip; }
    bool isShowMsgContent() const { return m_isShowMsgContent; }
    bool isAutoUpdate() const override { return m_isAutoUpdate; }
    bool isPartitionWindow() const { return m_isPartitionWindow; }
    bool isRunableFileCheck() const { return m_isRunableFileCheck; }
    bool isOpenSoundCues() const { return m_isOpenSoundCues; }
    bool isShowGroupAssistant() const { return m_isShowGroupAssistant; }
    bool isStickGroupAssistant() const { return m_isStickGroupAssistant; }
    bool isShowGroupAssistantGuide() const { return m_isShowGroupAssistantGuide; }
    bool isShowGroupAssistantToastGuide() const { return m_isShowGroupAssistantToastGuide; }
    bool isShowForwardCreateKoChatGuide() const { return m_isShowForwardCreateKoChatGuide; }
    bool isShowCalendarGuide() const { return m_isShowCalendarGuide; }
    bool isOpenCalendarStatus() const { return m_isOpenCalendarStatus; }
    bool calendarSyncExchange() const { return m_calendarSyncExchange; }
    std::int64_t groupAssistantStickTime() const { return m_groupAssistantStickTime; }
    std::int64_t groupAssistantActiveTime() const { return m_groupAssistantActiveTime; }
    std::int64_t calendarListViewType() const { return m_calendarListViewType; }

    // --- Values read from the store on every call ------------------------------------------
    bool isShowMsgTipInWirelessCast() const;
    bool isEnableShakeWindow() const;
    bool isShowBlockShakeTip() const;
    bool isMutiSelectOpen() const;
    bool isFirstMobileSecurityView() const;
    std::int64_t translateLanguage() const;
    bool isAutoTranslate() const;
    bool isShowRobotCmdGuide() const;
    bool IsShowedPartitionChatWindowGuideView() const;
    // Read once per process, on first use; never while the interface is simplified Chinese.
    bool isShowMultiLangName() const override;

    // --- Changes ---------------------------------------------------------------------
    void updateShortcut(const std::optional<KeyboardShortcut>& value, int shortcutName);
    void updateOpenWndShortcut(const std::optional<KeyboardShortcut>& value);
    void updateCaptureShortcut(const std::optional<KeyboardShortcut>& value);
    void updateSendMsgWay(std::int64_t value);
    void updateFontSize(std::int32_t value);
    void updateIsShowMsgTip(bool value);
    void updateIsShowMsgContent(bool value);
    void updateIsShowMsgTipInWirelessCast(bool value);
    void updateIsEnableShakeWindow(bool value);
    void updateIsShowBlockShakeTip(bool value);
    void updateIsAutoUpdate(bool value);
    void updateIsPartitionWindow(bool value);
    void updateRunableFileSafeCheck(bool value);
    void updateIsShowMultiLangName(bool value);
    void updateTranslateLanguage(std::int64_t value);
    void updateAutoTranslateLanguage(bool value);
    void updateAutoSwitch(bool isAutoSwitch, std::int32_t switchTime);
    void updateMutiSelectSetting(bool value);
    void updateOpenSoundCues(bool value);
    void updateIsShowGroupAssistant(bool value);
    void updateIsStickGroupAssistant(bool value, std::int64_t stickTime);
    void updateIsShowGroupAssistantGuide(bool value);
    void updateIsShowGroupAssistantToastGuide(bool value);
    void updateGroupAssistantActiveTime(std::int64_t value);
    void updateIsShowForwardCreateKoChatGuide(bool value);
    void updatePartitionChatWindowGuideViewShowed();
    void updateFirstMobileSecurityView(bool value);
    void updateIsShowCalendarGuide(bool value);
    void updateIsOpenCalendarStatus(bool value);
    void updateCalendarListViewType(std::int64_t value);
    void updateCalendarSyncExchange(bool value);
    void updateRobotCmdGuideView(bool value);
    void updateIsFirstShowWirelessCast(bool value);
    void resetGeneralPreference();
    void resetChatPreference();

    // --- Server-kept settings ------------------------------------------------------------
    void updateFriendlyLevel(std::int64_t level, Completion callback);
    void updateTmsgPolicy(std::int32_t policy, Completion callback);
    void setUserInfo(const std::shared_ptr<KoIMSUserSetRequest>& request, Completion callback);

    // --- Events ----------------------------------------------------------------------
    std::shared_ptr<IEventSource> onAutoSwitchChanged() const;
    std::shared_ptr<IEventSource> onFontSizeChanged() const;
    std::shared_ptr<IEventSource> onCaptureShortcutChanged() const;
    std::shared_ptr<IEventSource> onRegisterShortcut() const;
    std::shared_ptr<IEventSource> onMutiSelectChange() const;
    std::shared_ptr<IEventSource> onGroupAssistantChanged() const;
    std::shared_ptr<IEventSource> onOpenCalendarStatusChanged() const;

    // The interface language (1: simplified Chinese); Environment's by default.
    void setCurrentLanguageSource(std::function<int()> source) { m_languageSource = std::move(source); }

    // "openWndShortcut" and friends: the parsed form of a stored hot-key text, or none.
    static std::optional<KeyboardShortcut> parseShortcut(const std::optional<Json>& stored);
    static std::optional<AutoSwitchLeaveStatus> parseAutoSwitch(const std::optional<Json>& stored);

private:
    std::string userKey() const;
    // The stored value, else the default; none when neither exists.
    std::optional<Json> valueOrDefault(const std::string& key) const;
    bool boolValue(const std::string& key) const;
    std::int64_t intValue(const std::string& key) const;
    void fire(const std::shared_ptr<EventPort>& port, const std::any& data = {});

    Json m_defaultSetting;
    std::shared_ptr<EventPort> m_onAutoSwitchChanged;
    std::shared_ptr<EventPort> m_onFontSizeChanged;
    std::shared_ptr<EventPort> m_onCaptureShortcutChanged;
    std::shared_ptr<EventPort> m_onRegisterShortcut;
    std::shared_ptr<EventPort> m_onMutiSelectChange;
    std::shared_ptr<EventPort> m_onGroupAssistantChanged;
    std::shared_ptr<EventPort> m_onOpenCalendarStatusChanged;
    std::function<int()> m_languageSource;

    mutable std::mutex m_valueLock;  // the hot keys and automatic away
    std::optional<KeyboardShortcut> m_openWndShortcut;
    std::optional<KeyboardShortcut> m_captureShortcut;
    AutoSwitchLeaveStatus m_autoSwitch;

    std::atomic<std::int64_t> m_sendMsgWay{0};
    std::atomic<std::int32_t> m_fontSize{0};
    std::atomic<bool> m_isShowMsgTip{false};
    std::atomic<bool> m_isShowMsgContent{false};
    std::atomic<bool> m_isAutoUpdate{false};
    std::atomic<bool> m_isPartitionWindow{false};
    std::atomic<bool> m_isRunableFileCheck{false};
    std::atomic<bool> m_isOpenSoundCues{false};
    std::atomic<bool> m_isShowGroupAssistant{false};
    std::atomic<bool> m_isStickGroupAssistant{false};
    std::atomic<bool> m_isShowGroupAssistantGuide{false};
    std::atomic<bool> m_isShowGroupAssistantToastGuide{false};
    std::atomic<bool> m_isShowForwardCreateKoChatGuide{false};
    std::atomic<bool> m_isShowCalendarGuide{false};
    std::atomic<bool> m_isOpenCalendarStatus{false};
    std::atomic<bool> m_calendarSyncExchange{false};
    std::atomic<std::int64_t> m_groupAssistantStickTime{0};
    std::atomic<std::int64_t> m_groupAssistantActiveTime{0};
    std::atomic<std::int64_t> m_calendarListViewType{0};

    mutable std::once_flag m_multiLangOnce;
    mutable bool m_showMultiLangName = false;
};

}  // namespace ko
