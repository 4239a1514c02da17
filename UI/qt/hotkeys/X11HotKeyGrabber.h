// ko::X11HotKeyGrabber: the global hot keys on X11. Each hot key is a passive
// key grab on the root window (xcb_grab_key), made once for every lock state
// the user may be in (none, NumLock, CapsLock, both), so a press reaches us
// whatever the lock keys show. Keys arrive as Qt key codes and are turned into
// keysyms, then into the keycodes of the server's keyboard (xcb-keysyms). The
// presses come back as X events: in the program through Qt's native event
// filter, in tests from a connection of their own (handleEvent).
//
// Modifier bits (ShortcutHandler's event-manager bits) map to X masks:
// cmdKey -> Control, shiftKey -> Shift, optionKey -> Mod1 (Alt),
// controlKey -> Mod4 (Super).
//
// Thread affinity: the thread that owns the connection (the GUI thread in
// the program); the press handler runs there.
#pragma once

#include "UI/logic/ShortcutHandler.h"

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <map>
#include <vector>

namespace ko {

class X11HotKeyGrabber final : public ShortcutHandler::IHotKeyGrabber, public QAbstractNativeEventFilter {
public:
    // Grabs on `root` of `connection`, which must outlive the grabber.
    X11HotKeyGrabber(xcb_connection_t* connection, std::uint32_t root);
    ~X11HotKeyGrabber() override;
    X11HotKeyGrabber(const X11HotKeyGrabber&) = delete;
    X11HotKeyGrabber& operator=(const X11HotKeyGrabber&) = delete;

    // The keysym of a Qt key code; 0 when it has none here.
    static std::uint32_t keysymOfQtKey(int key);
    // Event-manager modifier bits to the X modifier mask.
    static std::uint16_t xModifiersOf(unsigned modifiers);

    // ---- ShortcutHandler::IHotKeyGrabber; an X error code on failure
    // (10 BadAccess: another program holds the key), -1 for a key without
    // keysym or keycode.
    int registerEventHotKey(int key, unsigned modifiers, const ShortcutHandler::EventHotKeyID& id) override;
    void unregisterEventHotKey(const ShortcutHandler::EventHotKeyID& id) override;
    void installEventHandler(PressHandler handler) override;

    // A press of a grabbed key goes to the handler; answers whether the
    // event was one of ours.
    bool handleEvent(const xcb_generic_event_t* event);
    // QAbstractNativeEventFilter
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
    };
    std::uint16_t numLockMask();
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    xcb_key_symbols_t* m_symbols;
    std::map<std::uint32_t, Grab> m_grabs;  // by hot-key id
    PressHandler m_handler;
};

}  // namespace ko
