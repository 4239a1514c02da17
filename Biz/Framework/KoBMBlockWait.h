// ko::KoBMBlockWait: runs a completion at most once (doBlock), unless the
// caller insists (doBlockAnyway). Goes from not done to done, never back.
//
// Thread affinity: not synchronised; its users call it on one queue.
#pragma once

#include <functional>

namespace ko {

class KoBMBlockWait {
public:
    using Block = std::function<void()>;

    bool done() const { return m_done; }

    // Runs the block only the first time (a missing block counts as run).
    void doBlock(const Block& block) {
        if (m_done) return;
        m_done = true;
        if (block) block();
    }
    // Marks done and runs the block whatever happened before.
    void doBlockAnyway(const Block& block) {
        m_done = true;
        if (block) block();
    }

private:
    bool m_done = false;
};

}  // namespace ko
