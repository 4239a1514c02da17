// ko::NSEventHelper: the two key tests of keyboard events the windows share.
// Key codes are the virtual key codes of the design's keyboard layout
// (Escape 53, Delete/backspace 51); the toolkit side converts its own key to
// these before asking. Neither test looks at the event's type.
//
// Thread affinity: none; constant functions.
#pragma once

#include <cstdint>

namespace ko {

class NSEventHelper {
public:
    static constexpr std::uint16_t kEscapeKeyCode = 53;
    static constexpr std::uint16_t kDeleteKeyCode = 51;

    NSEventHelper() = delete;

    static constexpr bool isEscKeyDownEvent(std::uint16_t keyCode) { return keyCode == kEscapeKeyCode; }
    static constexpr bool isDeleteKeyDownEvent(std::uint16_t keyCode) { return keyCode == kDeleteKeyCode; }
};

}  // namespace ko
