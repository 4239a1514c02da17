// ko::IMultiChatViewManager and ko::IPopUpChatWndController: the chats torn
// out of the main window into windows of their own (chat window), registered
// under the key "%lld_%d" (target id, chat type; see popChatKey()).
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IChatViewController.h"
#include "UI/ports/IWindowView.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

class IPopUpChatWndController {
public:
    virtual ~IPopUpChatWndController() = default;

    virtual std::shared_ptr<IWindowView> window() const = 0;
    virtual std::shared_ptr<IChatViewController> chatViewController() const = 0;
    virtual std::shared_ptr<IChatEditorViewController> chatEditorVC() const = 0;
};

class IMultiChatViewManager {
public:
    virtual ~IMultiChatViewManager() = default;

    // The torn-out chat whose window is the key window, or null.
    virtual std::shared_ptr<IPopUpChatWndController> chatKeyWindow() const = 0;
    // The torn-out chat registered under `key`, or null (also for an empty key).
    virtual std::shared_ptr<IPopUpChatWndController> hasPopChatObj(const std::string& key) const = 0;
};

// The registry key of a torn-out chat: "%lld_%d".
inline std::string popChatKey(std::int64_t targetId, int chatType) {
    return std::to_string(targetId) + "_" + std::to_string(chatType);
}

}  // namespace ko
