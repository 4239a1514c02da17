// How a Qt window enters and leaves the capture exclusion: by its address as
// the id and its frame on screen. A null exclusion list does nothing.
//
// Thread affinity: GUI thread (the list itself is safe from anywhere).
#pragma once

#include "UI/ports/CaptureExclusion.h"

#include <QRect>

#include <cstdint>
#include <memory>

namespace ko {

inline void listForCapture(const std::shared_ptr<CaptureExclusion>& exclusion, const void* window,
                           const QRect& frame) {
    if (!exclusion) return;
    exclusion->exclude(
        reinterpret_cast<std::uintptr_t>(window),
        Rect{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
}

inline void unlistForCapture(const std::shared_ptr<CaptureExclusion>& exclusion, const void* window) {
    if (exclusion) exclusion->include(reinterpret_cast<std::uintptr_t>(window));
}

}  // namespace ko
