// ko::StatusBar: the tray's status item until the tray exists; showing it
// changes nothing.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IStatusBar.h"

namespace ko {

class StatusBar final : public IStatusBar {
public:
    void show() override { m_shown = true; }
    bool isShown() const { return m_shown; }

private:
    bool m_shown = false;
};

}  // namespace ko
