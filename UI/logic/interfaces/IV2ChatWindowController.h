// ko::IV2ChatWindowController: the main window's controller (chat window),
// as the coordinator uses it. Made by the window factory as
// "V2ChatWindowController"; its window starts with the login view.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/Geometry.h"

#include "UI/logic/interfaces/IChatViewController.h"
#include "UI/logic/interfaces/ILeftPanelViewController.h"
#include "UI/logic/interfaces/IMultiChatViewManager.h"
#include "UI/logic/interfaces/IWindowController.h"

#include <memory>

namespace ko {

class IV2ChatWindowController : public IWindowController {
public:
    // What holds the keyboard focus inside the main window.
    enum class FirstResponder { kOther, kChatEditor, kMessageList };

    // The chat view of the main window, or null (no chat open, or signed out).
    virtual std::shared_ptr<IChatViewController> chatViewController() const = 0;
    virtual std::shared_ptr<ILeftPanelViewController> leftPanelViewController() const = 0;
    virtual std::shared_ptr<IMultiChatViewManager> multiChatViewManager() const = 0;
    virtual FirstResponder firstResponder() const = 0;

    // The user has signed in: the chat views replace the login view.
    virtual void loginDidSuccess() = 0;
    // Restarts the animated images the window shows.
    virtual void refreshGif() = 0;
    virtual void switchToRecentChatPanel() = 0;
    virtual void switchToConfRecordPanel() = 0;
    // The frame of the editor's emotion button in the window's coordinates;
    // the zero rectangle without a chat view, editor or button.
    virtual Rect getEmotionIconRect() const = 0;
};

}  // namespace ko
