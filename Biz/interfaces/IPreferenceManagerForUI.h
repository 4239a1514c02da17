// ko::IPreferenceManagerForUI: what the user interface asks of the preference manager.
// PreferenceManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <optional>

namespace ko {

// A keyboard shortcut as the preferences store it: the stored key code (46 is
// M, 0 is A) and modifier bits (Shift 0x20000, Control 0x40000, Command
// 0x100000), the texts "<modifiers>,<key>" of the per-user dictionary. The
// hot-key registrar translates them to the toolkit's codes. Key 0 without
// modifiers is the empty shortcut.
struct KeyboardShortcut {
    int key = 0;
    unsigned modifiers = 0;
    bool isEmpty() const { return key == 0 && modifiers == 0; }
    bool operator==(const KeyboardShortcut&) const = default;
};

class IPreferenceManagerForUI {
public:
    virtual ~IPreferenceManagerForUI() = default;

    // The user has automatic updates switched on.
    virtual bool isAutoUpdate() const = 0;
    // The screenshot and open-window shortcuts of the current user, or
    // nothing when none is set.
    virtual std::optional<KeyboardShortcut> captureShortcut() const = 0;
    virtual std::optional<KeyboardShortcut> openWndShortcut() const = 0;
    // Reloads the signed-in user's stored preferences into memory.
    virtual void loadPreferenceInfo() = 0;
};

}  // namespace ko
