// ko::ISnipManager: the screenshot tool, as the global hot keys drive it.
// While capturing it registers the Escape, Return and Command+Z hot keys
// (kinds 2, 4, 5 of ShortcutHandler) and unregisters them when the capture
// ends.
//
// Thread affinity: main thread only.
#pragma once

#include <cstdint>

namespace ko {

class ISnipManager {
public:
    virtual ~ISnipManager() = default;

    // Remembers the chat and starts a capture over every screen, unless one runs.
    virtual void startCapture(std::int64_t chatId, int chatType) = 0;
    // Cancels the capture.
    virtual void endCapture(bool keep) = 0;
    // Finishes the capture and delivers the result.
    virtual void finishCapture() = 0;
    // Undoes the last drawing step.
    virtual void revokeAction() = 0;
};

}  // namespace ko
