// ko::ShortcutHandler: the application's global hot keys. Two user-chosen
// shortcuts work system-wide (start a screenshot, bring up the main window);
// while a screenshot is taken Escape, Return and Command+Z act system-wide
// too. It registers them with the system's hot-key service (IHotKeyGrabber:
// X11 key grabs in the program, a fake in tests), and MyHotKeyHandler
// dispatches the presses.
//
//   kind  key                                 registered by
//   1     the screenshot shortcut (captureShortcut)   registerShortcut(), the preferences
//   2     Escape, no modifiers                 the screenshot tool while capturing
//   3     the open-window shortcut (openWndShortcut)  registerShortcut(), the preferences
//   4     Return, no modifiers                 the screenshot tool while capturing
//   5     the given shortcut (Command+Z)       the screenshot tool while capturing
//
// Every hot key carries the signature 'rt2h' and its kind as id. Shortcuts
// arrive as Qt key codes and modifiers (Command is Ctrl, Option is Alt,
// Control is Meta); the grabber receives the key and the event-manager
// modifier bits of convertModifiers().
//
// Thread affinity: main thread only; the registrations are process-wide.
#pragma once

#include "Biz/interfaces/IPreferenceManagerForUI.h"
#include "UI/logic/interfaces/IShortcutHandler.h"
#include "UI/logic/interfaces/ISnipManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ko {

class ShortcutHandler {
public:
    enum Kind : int { kCapture = 1, kEscape = 2, kOpenWindow = 3, kEnter = 4, kRevoke = 5 };

    struct EventHotKeyID {
        std::uint32_t signature = 0;
        std::uint32_t id = 0;
    };
    static constexpr std::uint32_t kSignature = 0x72743268;  // 'rt2h'

    // Event-manager modifier bits, the grabber's modifier language.
    static constexpr unsigned cmdKey = 0x100;
    static constexpr unsigned shiftKey = 0x200;
    static constexpr unsigned optionKey = 0x800;
    static constexpr unsigned controlKey = 0x1000;

    // The modifier bits of a shortcut as the preferences store it, beside its
    // key code (the keyboard's virtual key number: 0 is A, 46 is M).
    static constexpr unsigned kStoredShiftMask = 0x20000;
    static constexpr unsigned kStoredControlMask = 0x40000;
    static constexpr unsigned kStoredOptionMask = 0x80000;
    static constexpr unsigned kStoredCommandMask = 0x100000;

    // Qt's key codes and modifier bits, in which shortcuts are registered.
    static constexpr unsigned kQtShiftModifier = 0x02000000;
    static constexpr unsigned kQtControlModifier = 0x04000000;  // Command
    static constexpr unsigned kQtAltModifier = 0x08000000;      // Option
    static constexpr unsigned kQtMetaModifier = 0x10000000;     // Control
    static constexpr int kQtKeyEscape = 0x01000000;
    static constexpr int kQtKeyReturn = 0x01000004;
    static constexpr int kQtKeyZ = 0x5a;

    // The system's hot-key service.
    class IHotKeyGrabber {
    public:
        using PressHandler = std::function<int(const EventHotKeyID& id)>;
        virtual ~IHotKeyGrabber() = default;
        // Grabs the key with the event-manager modifier bits; 0 on success,
        // otherwise the service's error code (nothing is then grabbed).
        virtual int registerEventHotKey(int key, unsigned modifiers, const EventHotKeyID& id) = 0;
        virtual void unregisterEventHotKey(const EventHotKeyID& id) = 0;
        // Presses of grabbed keys go to `handler`, on the main thread.
        virtual void installEventHandler(PressHandler handler) = 0;
    };

    // A press as the service reports it: the identifier, or the status of a
    // failed read of it.
    struct HotKeyEvent {
        int readStatus = 0;
        EventHotKeyID id;
    };

    // Installed once by the program; tests install fakes. Null: nothing is grabbed.
    static void setHotKeyGrabber(std::shared_ptr<IHotKeyGrabber> grabber);
    static void setSnipManager(std::weak_ptr<ISnipManager> snip);
    // Drops the service (its grabs go with it), the screenshot tool and the
    // registrations: at the program's end and between tests.
    static void reset();

    // Installs the press handler and registers kinds 1 and 3 from the preferences.
    static void registerShortcut();
    // Registers one kind by the rules above; 0 when nothing had to be
    // registered or it succeeded, otherwise the service's error code.
    static int registerShortcut(int kind, const std::optional<KeyboardShortcut>& shortcut);
    // Removes the kind's registration; an unregistered kind or a number
    // outside 1 to 5 is ignored.
    static void unregisterShortcut(int kind);
    static bool isRegistered(int kind);
    // A stored shortcut in Qt's codes (Command → Ctrl, Option → Alt, Control →
    // Meta): the empty one stays empty; none for a key code without a Qt key.
    static std::optional<KeyboardShortcut> fromStoredShortcut(const KeyboardShortcut& stored);
    // Qt modifier bits to event-manager bits; other bits are dropped.
    static unsigned convertModifiers(unsigned qtModifiers);
};

// Acts on one hot-key press; answers 0 (the press is consumed) or the
// status of a failed read.
int MyHotKeyHandler(const ShortcutHandler::HotKeyEvent& event);

// The coordinator's port to the hot keys: registerShortcut() of the handler above.
class ShortcutHandlerPort final : public IShortcutHandler {
public:
    void registerShortcut() override { ShortcutHandler::registerShortcut(); }
};

}  // namespace ko
