// ko::IChatViewController and ko::IChatEditorViewController: a chat view and
// its message editor (chat view and message editor), as the coordinator sees
// them. Their operations arrive with the Parts that use them.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ko {

class IChatEditorViewController {
public:
    virtual ~IChatEditorViewController() = default;
};

class IChatViewController {
public:
    virtual ~IChatViewController() = default;

    virtual std::shared_ptr<IChatEditorViewController> editorViewController() const = 0;
    // The frame of the chat view in its window.
    virtual Rect viewFrame() const = 0;

    // The chat the view shows: its target's id and its chat type.
    struct ChatContext {
        std::int64_t uid = 0;
        int chatType = 0;
    };
    // Nothing while no chat is open in the view.
    virtual std::optional<ChatContext> context() const = 0;
};

}  // namespace ko
