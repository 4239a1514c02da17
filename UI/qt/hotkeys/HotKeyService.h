// ko::HotKeyService: the system's hot-key service for this desktop. On X11
// (Qt's xcb platform, also XWayland) it is an X11HotKeyGrabber on Qt's own
// connection, fed by a native event filter installed on the application. On
// a native Wayland session no program may grab keys: the service logs that
// once and registers nothing; there the desktop's own shortcut settings run
// `zantoko --screenshot` and `zantoko --show`, which reach the running
// instance.
//
// Thread affinity: GUI thread, after the QApplication exists.
#pragma once

#include "UI/logic/ShortcutHandler.h"

#include <memory>

namespace ko {

class HotKeyService {
public:
    static std::shared_ptr<ShortcutHandler::IHotKeyGrabber> forApplication();
};

}  // namespace ko
