// ko::Dock: the task-bar tile until the tray exists: shown, with no unread
// counts. sharedDock() is the one tile of the process.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IDock.h"

#include <memory>

namespace ko {

class Dock final : public IDock {
public:
    static std::shared_ptr<Dock> sharedDock() {
        static const auto dock = std::make_shared<Dock>();
        return dock;
    }

    void show() override { m_shown = true; }
    bool isShown() const { return m_shown; }
    int unReadMessageCount() const override { return 0; }
    int unReadAppContactCount() const override { return 0; }

private:
    bool m_shown = false;
};

}  // namespace ko
