// ko::V2ChatWindowController: the main window's controller until the login
// and chat windows exist. Its window is the view factory's
// "V2ChatWindowController" (an IV2ChatWindowView; null without a factory),
// which it sets to the placeholder login view, the product's name and logo,
// when made. It has no chat view, no left panel and no torn-out chats; the
// panel switches and the sign-in change nothing yet.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IV2ChatWindowController.h"
#include "UI/ports/views/IV2ChatWindowView.h"

#include <memory>

namespace ko {

class V2ChatWindowController final : public IV2ChatWindowController {
public:
    static constexpr const char* kClassName = "V2ChatWindowController";
    // Shown when the string table has no text for "global_ProductName".
    static constexpr const char* kFallbackProductName = "ZantoKo";

    V2ChatWindowController();

    std::shared_ptr<IWindowView> window() const override { return m_window; }
    void showWindow() override;
    void close() override;

    std::shared_ptr<IChatViewController> chatViewController() const override { return nullptr; }
    std::shared_ptr<ILeftPanelViewController> leftPanelViewController() const override { return nullptr; }
    std::shared_ptr<IMultiChatViewManager> multiChatViewManager() const override { return nullptr; }
    FirstResponder firstResponder() const override { return FirstResponder::kOther; }

    void loginDidSuccess() override {}
    void refreshGif() override {}
    void switchToRecentChatPanel() override {}
    void switchToConfRecordPanel() override {}
    Rect getEmotionIconRect() const override { return {}; }

private:
    std::shared_ptr<IWindowView> m_window;
};

}  // namespace ko
