// ko::CaptureExclusion: the windows that must not appear in screen captures
// or screen sharing (toasts and alerts asked for with "sharing none"). A
// window enters with its id and screen frame and leaves when it hides; our
// capture code masks the frames of every window listed here, since the
// desktop has no per-window exclusion of its own.
//
// Thread affinity: every call is safe from any thread.
#pragma once

#include "UI/ports/Geometry.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace ko {

class CaptureExclusion {
public:
    // Adds the window or updates its frame.
    void exclude(std::uintptr_t windowId, const Rect& screenFrame);
    void include(std::uintptr_t windowId);
    bool isExcluded(std::uintptr_t windowId) const;
    // The frames to mask, in the order the windows entered.
    std::vector<Rect> excludedFrames() const;

private:
    mutable std::mutex m_lock;                                           // guards m_windows
    std::map<std::uintptr_t, std::pair<std::uint64_t, Rect>> m_windows;  // id -> (entry order, frame)
    std::uint64_t m_next = 0;
};

}  // namespace ko
