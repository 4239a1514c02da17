// The coordinator's transient feedback: alerts and sheets, toasts, the
// collected-emotion bubble and the window shake. What is shown where, and
// for how long, is decided here; the IAlertPresenter port draws it.
//
// Toasts: at most one is on screen. A new toast hides the visible one at once
// (no fade) and cancels its timer, so a run of toasts leaves one window and
// one pending timer. The timer closes its toast (fading) once at least the
// toast's duration has passed since the latest toast was shown; a timer whose
// close was already queued when a newer toast appeared finds less time passed
// and spares the newer one. The comparison is "at least": a clock that fires
// exactly on time must still close the toast, also with a duration of 0.
//
// Geometry is y-down: the bubble stands above the middle of its anchor, so its
// bottom edge (the arrow's tip) is placed at the anchor's vertical middle.
#include "Biz/Log/LogHelper.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"
#include "UI/ports/IWindowView.h"
#include "UI/ports/UiPorts.h"

#include <cmath>

namespace ko {
namespace {

constexpr double kToastFontSize = 14;
constexpr double kToastExtraWidth = 36;
constexpr double kToastHeight = 50;
constexpr double kDefaultToastSeconds = 2;
constexpr double kBubbleFontSize = 10;
constexpr double kBubbleExtraWidth = 5;
constexpr double kBubbleHeight = 14;
constexpr std::uint32_t kBubbleRgb = 0x98B8DF;
constexpr auto kBubbleLifetime = std::chrono::seconds(1);
constexpr auto kShakeDuration = std::chrono::milliseconds(500);
constexpr const char* kShakeSound = "winks.wav";

// Seconds on the interface clock at which the latest toast was shown; one
// value for every toast of the process, read and written on the main thread.
double tipToastOpenTime = 0;

std::string alertText(const char* key) {
    const auto& strings = uiPorts().strings;
    return strings ? strings->localizedString(key) : std::string(key);
}

Clock& alertClock() {
    const auto& clock = uiPorts().clock;
    return clock ? *clock : *Clock::system();
}

double alertClockSeconds() {
    return std::chrono::duration<double>(alertClock().now().time_since_epoch()).count();
}

// The whole points a text takes in the system font of `size`.
double alertTextWidth(const std::string& text, double size) {
    const auto& alerts = uiPorts().alerts;
    return alerts ? std::ceil(alerts->textWidth(text, size)) : 0;
}

// "toastTime" as seconds: 2 when absent; a value that is not a finite number
// of seconds is refused with a warning and the default used.
double toastSeconds(const nlohmann::ordered_json& extInfo) {
    if (!extInfo.is_object()) return kDefaultToastSeconds;
    const auto it = extInfo.find("toastTime");
    if (it == extInfo.end()) return kDefaultToastSeconds;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        KO_LOG(LogHelper::kWarning, "toastTime is not a number of seconds: " + it->dump());
        return kDefaultToastSeconds;
    }
    return std::max(0.0, it->get<double>());
}

bool toastSharingNone(const nlohmann::ordered_json& extInfo) {
    if (!extInfo.is_object()) return false;
    const auto it = extInfo.find("sharingNone");
    if (it == extInfo.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_number() && it->get<double>() != 0;
}

// Where `popover` goes to be centred in `rect`.
Point toastCentredOrigin(const Rect& rect, const Rect& popover) {
    return {rect.x + (rect.width - popover.width) * 0.5, rect.y + (rect.height - popover.height) * 0.5};
}

}  // namespace

// ---- factories

AlertContent UIManager::createAlterOneButtonWithTips(const std::string& text) {
    return AlertContent{alertText("global_Tip"), alertText("global_OK"), {}, text};
}

AlertContent UIManager::createAlterTwoButtonsWithTips(const std::string& text,
                                                      const std::optional<std::string>& title) {
    return AlertContent{title ? *title : alertText("global_Tip"), alertText("global_OK"),
                        alertText("global_Cancel"), text};
}

AlertContent UIManager::createAlterTwoButtonsWithTips(const std::string& text) {
    return createAlterTwoButtonsWithTips(text, std::nullopt);
}

// ---- alerts

void UIManager::presentAlert(const AlertContent& alert, AlertAttachment where, AlertHandler handler) {
    if (where.kind == AlertAttachment::Kind::kSheet && !where.window) {
        KO_LOG(LogHelper::kInfo, "alert without a window shown application-modal");
        where.kind = AlertAttachment::Kind::kApplicationModal;
    }
    const auto& presenter = uiPorts().alerts;
    if (!presenter) {
        KO_LOG(LogHelper::kWarning, "alert not shown, no presenter: " + alert.informativeText);
        return;
    }
    IAlertPresenter::Completion completion;
    if (handler) {
        completion = [weak = weak_from_this(), handler = std::move(handler)](int answer) {
            if (weak.lock()) handler(answer);
        };
    }
    presenter->presentAlert(alert, where, std::move(completion));
}

void UIManager::showModalAlertWindowTips(const std::string& text, AlertHandler handler) {
    presentAlert(createAlterTwoButtonsWithTips(text), {AlertAttachment::Kind::kApplicationModal, nullptr},
                 std::move(handler));
}

void UIManager::showTwoButtonAlertWithTips(const std::string& text, AlertHandler handler) {
    onMain([text, handler = std::move(handler)](UIManager& self) mutable {
        self.presentAlert(createAlterTwoButtonsWithTips(text),
                          {AlertAttachment::Kind::kSheet, self.chatWindow()}, std::move(handler));
    });
}

void UIManager::showTwoButtonAlertWithTips(const std::string& text, const std::string& title,
                                           AlertHandler handler) {
    onMain([text, title, handler = std::move(handler)](UIManager& self) mutable {
        self.presentAlert(createAlterTwoButtonsWithTips(text, title),
                          {AlertAttachment::Kind::kSheet, self.chatWindow()}, std::move(handler));
    });
}

void UIManager::showTwoButtonAlertWithTips(const std::string& text, const std::string& title,
                                           std::shared_ptr<IWindowView> window, AlertHandler handler) {
    onMain([text, title, window = std::move(window), handler = std::move(handler)](UIManager& self) mutable {
        self.presentAlert(createAlterTwoButtonsWithTips(text, title),
                          {AlertAttachment::Kind::kSheet, window ? window : self.mainChatWindow()},
                          std::move(handler));
    });
}

void UIManager::showTwoButtonAlertWithTipsWindow(const std::string& text, std::shared_ptr<IWindowView> window,
                                                 AlertHandler handler) {
    onMain([text, window = std::move(window), handler = std::move(handler)](UIManager& self) mutable {
        self.presentAlert(createAlterTwoButtonsWithTips(text), {AlertAttachment::Kind::kSheet, window},
                          std::move(handler));
    });
}

void UIManager::showTwoButtonAlertWithTips(const std::string& text, int alertSharingType,
                                           std::shared_ptr<IWindowView> window, AlertHandler handler) {
    onMain([text, alertSharingType, window = std::move(window),
            handler = std::move(handler)](UIManager& self) mutable {
        auto alert = createAlterTwoButtonsWithTips(text);
        alert.sharingType = alertSharingType;
        self.presentAlert(alert, {AlertAttachment::Kind::kSheet, window}, std::move(handler));
    });
}

void UIManager::showOneButtonAlertWithTips(const std::string& text, AlertHandler handler) {
    showOneButtonAlertWithTips(text, nullptr, std::move(handler));
}

void UIManager::showOneButtonAlertWithTips(const std::string& text, std::shared_ptr<IWindowView> window,
                                           AlertHandler handler) {
    onMain([text, window = std::move(window), handler = std::move(handler)](UIManager& self) mutable {
        // One button: however the alert ends, it ends with that button's answer.
        AlertHandler closed;
        if (handler) closed = [handler = std::move(handler)](int) { handler(1); };
        self.presentAlert(createAlterOneButtonWithTips(text),
                          {AlertAttachment::Kind::kSheet, window ? window : self.chatWindow()},
                          std::move(closed));
    });
}

void UIManager::showErrorTipSheetModalForWindow(const std::string& text, std::shared_ptr<IWindowView> window,
                                                AlertHandler handler) {
    presentAlert(createAlterOneButtonWithTips(text), {AlertAttachment::Kind::kSheet, std::move(window)},
                 std::move(handler));
}

void UIManager::showErrorTipSheetModalForWindow(const std::string& text,
                                                std::shared_ptr<IWindowView> window) {
    showErrorTipSheetModalForWindow(text, std::move(window), nullptr);
}

void UIManager::showErrorTipSheetModalForChatWindow(const std::string& text) {
    showErrorTipSheetModalForWindow(text, mainChatWindow());
}

void UIManager::showCommonForAlertSomeTips(const std::string& title, const std::string& tips) {
    onMain([title, tips](UIManager& self) {
        const AlertContent alert{title, alertText("global_OK"), {}, tips};
        self.presentAlert(alert, {AlertAttachment::Kind::kApplicationModal, self.mainChatWindow()}, nullptr);
    });
}

bool UIManager::showVoipOfflineOperationTips() {
    if (guarded(Facade::sharedInstance().loginManager(), &ILoginManagerForUI::isOnLine)) return false;
    presentAlert(createAlterOneButtonWithTips(alertText("VOIP_OFFLINE_OPEARTION")),
                 {AlertAttachment::Kind::kSheet, chatWindow()}, nullptr);
    return true;
}

const char* UIManager::exceptionCodeTipKey(int code) {
    switch (code) {
        case 451:
            return "uiManager_DisbandGroupTooMany";
        case 500:
            return "uiManager_SeverProcessTimeOut";
        default:
            return "contactListMenuController_StrErrorTip";
    }
}

void UIManager::processCommonExceptionCode(int code) {
    showErrorTipSheetModalForChatWindow(alertText(exceptionCodeTipKey(code)));
}

// ---- toasts

void UIManager::showToastWithText(const std::string& text, std::shared_ptr<IWindowView> window) {
    onMain([text, window = std::move(window)](UIManager& self) {
        const Rect rect = window ? window->frame() : self.mainWindowRect();
        self.showToastWithText(text, rect, nullptr);
    });
}

void UIManager::cancelTipToastTimer() {
    if (m_tipToastTimer) alertClock().cancel(m_tipToastTimer);
    m_tipToastTimer = 0;
}

void UIManager::showToastWithText(const std::string& text, const Rect& rectOnScreen,
                                  const nlohmann::ordered_json& extInfo) {
    if (m_mainWindowTipToast && m_mainWindowTipToast->isVisible()) m_mainWindowTipToast->closeNow();
    cancelTipToastTimer();
    m_mainWindowTipToast.reset();
    const auto& presenter = uiPorts().alerts;
    if (!presenter) {
        KO_LOG(LogHelper::kWarning, "toast not shown, no presenter: " + text);
        return;
    }

    PopoverSpec spec;
    spec.text = text;
    spec.contentSize = {alertTextWidth(text, kToastFontSize) + kToastExtraWidth, kToastHeight};
    spec.fontPointSize = kToastFontSize;
    spec.backgroundRgb = 0x000000;
    spec.backgroundAlpha = 0.7;
    spec.cornerRadius = 6;
    spec.sharingNone = toastSharingNone(extInfo);
    m_mainWindowTipToast = presenter->makePopover(spec);
    if (!m_mainWindowTipToast) return;

    const Rect rect = rectOnScreen.isZero() ? mainWindowRect() : rectOnScreen;
    m_mainWindowTipToast->setOrigin(toastCentredOrigin(rect, m_mainWindowTipToast->frame()));
    m_mainWindowTipToast->orderFront();

    const double seconds = toastSeconds(extInfo);
    tipToastOpenTime = alertClockSeconds();
    const auto delay = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    m_tipToastTimer = alertClock().scheduleAfter(delay, [weak = weak_from_this(), seconds] {
        mainThread().post([weak, seconds] {
            const auto self = weak.lock();
            if (!self) return;
            self->m_tipToastTimer = 0;
            if (alertClockSeconds() - tipToastOpenTime >= seconds && self->m_mainWindowTipToast)
                self->m_mainWindowTipToast->close();
        });
    });
}

// ---- the collected-emotion bubble

void UIManager::handleAddEmotionFile(const std::string& path) {
    const int result = guarded(Facade::sharedInstance().cloudResourceManager(),
                               &ICloudResourceManagerForUI::addCustomEmotionByFilePath, path);
    if (result == ICloudResourceManagerForUI::kEmotionAdded) {
        addTipPopover();
        showTipAddEmotionByRect(
            guarded(m_chatWindowController, &IV2ChatWindowController::getEmotionIconRect));
    } else if (result == ICloudResourceManagerForUI::kEmotionAlreadyCollected) {
        showToastWithText(alertText("uiManager_CustomEmotionAreadyExist"), nullptr);
    }
}

void UIManager::cancelTipPopoverTimer() {
    if (m_tipPopoverTimer) alertClock().cancel(m_tipPopoverTimer);
    m_tipPopoverTimer = 0;
}

void UIManager::addTipPopover() {
    const auto& presenter = uiPorts().alerts;
    if (!presenter) return;
    const std::string text = alertText("uiManager_HasCollected");
    PopoverSpec spec;
    spec.text = text;
    spec.contentSize = {alertTextWidth(text, kBubbleFontSize) + kBubbleExtraWidth, kBubbleHeight};
    spec.fontPointSize = kBubbleFontSize;
    spec.backgroundRgb = kBubbleRgb;
    spec.backgroundAlpha = 0.8;
    spec.cornerRadius = 4;
    spec.hasArrow = true;
    spec.arrowWidth = 10;
    spec.arrowHeight = 4;
    spec.takesFocus = true;
    // At most one bubble: the one shown before goes at once, with its timer.
    if (m_tipPopover && m_tipPopover->isVisible()) m_tipPopover->closeNow();
    cancelTipPopoverTimer();
    m_tipPopover = presenter->makePopover(spec);
}

void UIManager::showTipAddEmotionByRect(const Rect& rect) {
    if (!m_tipPopover) return;
    const auto window = mainChatWindow();
    const Rect screen =
        window ? Rect{window->frame().x + rect.x, window->frame().y + rect.y, rect.width, rect.height}
               : Rect{};
    const Rect bubble = m_tipPopover->frame();
    const double halfWidth = static_cast<double>(static_cast<long long>(bubble.width) / 2);
    m_tipPopover->setOrigin(
        {screen.x + screen.width * 0.5 - halfWidth, screen.y + screen.height * 0.5 - bubble.height});
    m_tipPopover->orderFront();
    if (const auto& application = uiPorts().application) application->activateIgnoringOtherApps();
    cancelTipPopoverTimer();
    m_tipPopoverTimer =
        alertClock().scheduleAfter(kBubbleLifetime, [weak = weak_from_this(), bubble = m_tipPopover] {
            mainThread().post([weak, bubble] {
                const auto self = weak.lock();
                if (!self) return;
                if (self->m_tipPopover == bubble) self->m_tipPopoverTimer = 0;
                bubble->close();
            });
        });
}

// ---- shake

std::vector<Point> UIManager::shakeKeyFrames(const Point& origin, int shakeNumber, double horizOffset) {
    std::vector<Point> frames{origin};
    for (int i = 0; i < shakeNumber; ++i) {
        frames.push_back({origin.x - horizOffset, origin.y});
        frames.push_back({origin.x + horizOffset, origin.y});
    }
    frames.push_back(origin);
    return frames;
}

void UIManager::shakeWindow(const std::shared_ptr<IWindowView>& window, int shakeNumber, double horizOffset) {
    if (const auto& sound = uiPorts().sound) sound->playAlertSound(kShakeSound);
    if (!window) return;
    if (shakeNumber < 0) {
        KO_LOG(LogHelper::kWarning, "shake with a negative count: " + std::to_string(shakeNumber));
        shakeNumber = 0;
    }
    if (const auto& presenter = uiPorts().alerts)
        presenter->animateWindowOrigin(
            window, shakeKeyFrames(window->frame().origin(), shakeNumber, horizOffset), kShakeDuration);
}

}  // namespace ko
