// ko::IChatViewController and ko::IChatEditorViewController: a chat view and
// its message editor (chat view and message editor), as the coordinator sees
// them. Their operations arrive with the Parts that use them.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/Geometry.h"

#include <memory>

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
};

}  // namespace ko
