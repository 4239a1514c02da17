// ko::IStatusBar: the status item of the desktop's tray.
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

class IStatusBar {
public:
    virtual ~IStatusBar() = default;

    virtual void show() = 0;
};

}  // namespace ko
