// The UI coordinator's windows: the main window (showing, reopening, keeping
// it on screen), the geometry and focus queries, the menu items that follow
// the online status, and the preference, avatar and update windows.
//
// Geometry is y-down (Geometry.h). The on-screen rule was stated with the
// origin at the lower left; converted, a window is brought back to the middle
// when any of these holds for its frame W and its screen's visible area S:
//   W.bottom() < S.top()              it lies wholly above the area
//   W.top()    > S.bottom() - 20      less than 20 points of it above the area's bottom
//   W.left()   > S.right()            it lies wholly right of the area
//   W.right()  < S.left() + 20        less than 20 points of it right of the area's left
#include "Biz/Log/LogHelper.h"
#include "UI/logic/ChatManager.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"
#include "UI/ports/UiPorts.h"

#include <cstdio>

namespace ko {
namespace {

void activateApplication() {
    if (const auto& application = uiPorts().application) application->activateIgnoringOtherApps();
}

Rect frameOf(const std::shared_ptr<IWindowView>& window) {
    return window ? window->frame() : Rect{};
}

std::string describeFrames(const Rect& screen, const Rect& window) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "屏幕的位置为：x=%f;y=%f;width=%f;height=%f;会话窗口的位置为：x=%f;y=%f,width=%f;height=%f",
                  screen.x, screen.y, screen.width, screen.height, window.x, window.y, window.width,
                  window.height);
    return text;
}

}  // namespace

void UIManager::setupChatWindow() {
    if (!m_chatWindowController) {
        KO_LOG(LogHelper::kInfo, "显示:主界面");
        m_chatWindowController = makeController<IV2ChatWindowController>("V2ChatWindowController");
    }
    if (const auto window = chatWindow()) window->center();
    activateApplication();
}

void UIManager::showWindows() {
    m_isHidden = false;
    onMain([](UIManager& self) {
        Facade& facade = Facade::sharedInstance();
        const auto login = facade.loginManager();
        if (guarded(login, &ILoginManagerForUI::isInMainWindow)) {
            if (guarded(login, &ILoginManagerForUI::isKickedOff)) {
                if (const auto window = self.mainChatWindow()) window->showAndMakeKey();
            } else if (const auto chat = facade.chatManager()) {
                chat->startChat(nullptr);
            }
            self.adjustChatWindowOrigin();
            activateApplication();
        } else {
            if (const auto window = self.mainChatWindow()) window->showAndMakeKey();
            activateApplication();
            self.adjustChatWindowOrigin();
        }
        if (const auto window = self.mainChatWindow(); window && !window->isVisible()) window->center();
    });
}

void UIManager::reopenApp() {
    const auto main = chatWindow();
    const bool hidden = m_isHidden || !main || !main->isVisible();
    Facade& facade = Facade::sharedInstance();
    const auto conversations = facade.conversationManager();
    if (hidden && !guarded(conversations, &IConversationManagerForUI::isApplicationActive)) {
        guarded(conversations, &IConversationManagerForUI::setIsApplicationActive, true);
        activeCurrentChat();
    }
    showWindows();
    guarded(m_chatWindowController, &IV2ChatWindowController::refreshGif);
    if (hidden || !m_chatWindowController) return;

    // The panel to show, first match wins.
    const auto& controller = *m_chatWindowController;
    if (guarded(m_dockTile, &IDock::unReadMessageCount) > 0)
        m_chatWindowController->switchToRecentChatPanel();
    else if (guarded(facade.confRecordManager(), &IConfRecordManagerForUI::getUnReadConfRecordUnAnswerCount) >
             0)
        m_chatWindowController->switchToConfRecordPanel();
    else if (guarded(m_dockTile, &IDock::unReadAppContactCount) > 0)
        m_chatWindowController->switchToRecentChatPanel();
    else if (guarded(controller.leftPanelViewController(), &ILeftPanelViewController::isHaveUnreadChat))
        m_chatWindowController->switchToRecentChatPanel();
}

void UIManager::adjustChatWindowOrigin() {
    const auto window = mainChatWindow();
    if (!window) return;
    const Rect screen = window->screenVisibleFrame().value_or(Rect{});
    const Rect frame = window->frame();
    KO_LOG(LogHelper::kInfo, describeFrames(screen, frame));
    const bool offScreen =
        frame.bottom() < screen.top() || frame.top() > screen.bottom() - kMinVisibleWindowPart ||
        frame.left() > screen.right() || frame.right() < screen.left() + kMinVisibleWindowPart;
    if (offScreen) window->center();
}

// ---- queries

std::shared_ptr<IWindowView> UIManager::chatWindow() const {
    return m_chatWindowController ? m_chatWindowController->window() : nullptr;
}

std::shared_ptr<IWindowView> UIManager::mainChatWindow() const {
    const auto torn = m_chatWindowController ? guarded(m_chatWindowController->multiChatViewManager(),
                                                       &IMultiChatViewManager::chatKeyWindow)
                                             : nullptr;
    if (torn) {
        if (auto window = torn->window()) return window;
    }
    return chatWindow();
}

std::shared_ptr<IChatViewController> UIManager::mainChatViewController() const {
    return guarded(m_chatWindowController, &IV2ChatWindowController::chatViewController);
}

std::shared_ptr<IChatViewController> UIManager::currentChatViewController() const {
    const auto main = chatWindow();
    if (main && main->isKey()) return mainChatViewController();
    if (!m_chatWindowController) return nullptr;
    const auto torn =
        guarded(m_chatWindowController->multiChatViewManager(), &IMultiChatViewManager::chatKeyWindow);
    return guarded(torn, &IPopUpChatWndController::chatViewController);
}

std::shared_ptr<IChatEditorViewController> UIManager::currentChatEditorVC() const {
    const auto main = chatWindow();
    if (main && main->isKey())
        return guarded(mainChatViewController(), &IChatViewController::editorViewController);
    if (!m_chatWindowController) return nullptr;
    const auto torn =
        guarded(m_chatWindowController->multiChatViewManager(), &IMultiChatViewManager::chatKeyWindow);
    return guarded(torn, &IPopUpChatWndController::chatEditorVC);
}

Rect UIManager::mainWindowsScreeRect() const {
    const auto window = mainChatWindow();
    return window ? window->screenFrame().value_or(Rect{}) : Rect{};
}

bool UIManager::isMainWindowZoomed() const {
    const auto window = mainChatWindow();
    if (!window) return false;
    const auto screen = window->screenFrame();
    return screen && window->frame().width == screen->width;
}

Rect UIManager::mainWindowRect() const {
    return frameOf(mainChatWindow());
}

Rect UIManager::getWindowRect(std::int64_t targetId, int chatType) const {
    if (m_chatWindowController) {
        const auto torn = guarded(m_chatWindowController->multiChatViewManager(),
                                  &IMultiChatViewManager::hasPopChatObj, popChatKey(targetId, chatType));
        if (torn && torn->window()) return torn->window()->frame();
    }
    return frameOf(chatWindow());
}

Rect UIManager::mainChatviewRect() const {
    return guarded(mainChatViewController(), &IChatViewController::viewFrame);
}

void UIManager::moveMainWindow(const Rect& frame) {
    if (const auto window = chatWindow()) window->setFrame(frame);
}

void UIManager::moveChatWindow(const Rect& frame, std::int64_t targetId, int chatType) {
    if (m_chatWindowController) {
        const auto torn = guarded(m_chatWindowController->multiChatViewManager(),
                                  &IMultiChatViewManager::hasPopChatObj, popChatKey(targetId, chatType));
        if (torn && torn->window()) {
            torn->window()->setFrame(frame);
            return;
        }
    }
    moveMainWindow(frame);
}

double UIManager::mainChatWindowLeftPanelWidth() const {
    if (!m_chatWindowController) return 0;
    return guarded(m_chatWindowController->leftPanelViewController(), &ILeftPanelViewController::viewBounds)
        .width;
}

bool UIManager::isEditViewFocus() const {
    return m_chatWindowController && mainChatViewController() &&
           m_chatWindowController->firstResponder() == IV2ChatWindowController::FirstResponder::kChatEditor;
}

bool UIManager::isChatMessageViewFocus() const {
    return m_chatWindowController &&
           m_chatWindowController->firstResponder() == IV2ChatWindowController::FirstResponder::kMessageList;
}

// ---- menus

void UIManager::changeMenuitemStatus(int status) {
    onMain([status](UIManager&) {
        const auto& menu = uiPorts().mainMenu;
        if (!menu) return;
        const bool enabled = status != kStatusOffline;
        menu->setItemEnabled(MainMenuModel::kApplicationMenu, 2, enabled);
        menu->setItemEnabled(MainMenuModel::kApplicationMenu, 3, enabled);
        menu->setAutoenablesItems(MainMenuModel::kApplicationMenu, enabled);
        menu->setItemEnabled(MainMenuModel::kHelpMenu, 1, enabled);
        menu->setAutoenablesItems(MainMenuModel::kHelpMenu, enabled);
    });
}

// ---- other windows

void UIManager::showPreferenceWindow() {
    const auto controller = preferenceWindowController();
    if (!controller) return;
    if (const auto window = controller->window()) window->center();
    controller->showWindow();
}

void UIManager::showPreferenceWindow(int type) {
    onMain([type](UIManager& self) {
        self.showPreferenceWindow();
        guarded(self.m_preferenceWindowController, &IPreferenceWindowController::showWithType, type);
    });
}

void UIManager::showChangeHeadWindow() {
    if (m_setAvatar) m_setAvatar->close();
    m_setAvatar = makeController<ISetAvatarWindowController>("SetAvatarWindowController");
    if (!m_setAvatar) return;
    if (const auto window = m_setAvatar->window()) window->center();
    m_setAvatar->showWindow();
    m_setAvatar->updateMyOwnHead();
}

void UIManager::showChangeGroupHeadWindow(std::int64_t groupId) {
    if (m_setGroupAvatar) m_setGroupAvatar->close();
    m_setGroupAvatar = makeController<ISetAvatarWindowController>("SetAvatarWindowController");
    if (m_setGroupAvatar) {
        if (const auto window = m_setGroupAvatar->window()) window->center();
        m_setGroupAvatar->showWindow();
        m_setGroupAvatar->updateGroupHead(groupId);
    }
    KO_LOG(LogHelper::kDebug, "点击群组头像修改头像，展示修改头像界面--groupId=" + std::to_string(groupId));
}

void UIManager::openKoUpdateWindowWithViewType(int view, const nlohmann::ordered_json& data) {
    if (!m_updateKoController)
        m_updateKoController = makeController<IUpdateKoController>("UpdateKoController");
    if (!m_updateKoController) return;
    if (const auto window = m_updateKoController->window()) window->center();
    m_updateKoController->showWindow();
    if (m_updateKoController->isNeedReloadView(data)) m_updateKoController->setViewController(view, data);
}

}  // namespace ko
