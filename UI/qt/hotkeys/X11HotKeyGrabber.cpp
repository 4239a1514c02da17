// Passive key grabs on the X root window. A grab fails as a whole: when any
// of its keycode and lock-state variants is refused, the variants already
// made are released and the X error code is returned.
#include "UI/qt/hotkeys/X11HotKeyGrabber.h"

#include "platform/PlatformLog.h"

#include <QByteArray>

#include <array>
#include <cstdlib>
#include <memory>

namespace ko {
namespace {

constexpr const char* kX11HotKeyTag = "hotkeys";
constexpr std::uint32_t kKeysymNumLock = 0xff7f;
constexpr std::uint16_t kFallbackNumLockMask = XCB_MOD_MASK_2;
// The modifiers a hot key is told apart by; lock states and buttons are not.
constexpr std::uint16_t kX11ComparedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct QtKeyToKeysym {
    int qtKey;
    std::uint32_t keysym;
};

// Qt's special keys (0x01000000 and above) that shortcuts use.
constexpr QtKeyToKeysym kX11SpecialKeys[] = {
    {0x01000000, 0xff1b},  // Escape
    {0x01000001, 0xff09},  // Tab
    {0x01000003, 0xff08},  // Backspace
    {0x01000004, 0xff0d},  // Return
    {0x01000005, 0xff8d},  // Enter (keypad)
    {0x01000006, 0xff63},  // Insert
    {0x01000007, 0xffff},  // Delete
    {0x01000008, 0xff13},  // Pause
    {0x01000009, 0xff61},  // Print
    {0x01000010, 0xff50},  // Home
    {0x01000011, 0xff57},  // End
    {0x01000012, 0xff51},  // Left
    {0x01000013, 0xff52},  // Up
    {0x01000014, 0xff53},  // Right
    {0x01000015, 0xff54},  // Down
    {0x01000016, 0xff55},  // PageUp
    {0x01000017, 0xff56},  // PageDown
};
constexpr int kQtKeyF1 = 0x01000030;
constexpr std::uint32_t kKeysymF1 = 0xffbe;

}  // namespace

X11HotKeyGrabber::X11HotKeyGrabber(xcb_connection_t* connection, std::uint32_t root)
    : m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection)) {}

X11HotKeyGrabber::~X11HotKeyGrabber() {
    for (const auto& [id, grab] : m_grabs) ungrab(grab);
    xcb_flush(m_connection);
    if (m_symbols) xcb_key_symbols_free(m_symbols);
}

std::uint32_t X11HotKeyGrabber::keysymOfQtKey(int key) {
    if (key >= 'A' && key <= 'Z') return static_cast<std::uint32_t>(key - 'A' + 'a');
    if (key >= 0x20 && key <= 0x7e) return static_cast<std::uint32_t>(key);
    if (key >= kQtKeyF1 && key < kQtKeyF1 + 35) return kKeysymF1 + static_cast<std::uint32_t>(key - kQtKeyF1);
    for (const auto& special : kX11SpecialKeys)
        if (special.qtKey == key) return special.keysym;
    return 0;
}

std::uint16_t X11HotKeyGrabber::xModifiersOf(unsigned modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & ShortcutHandler::cmdKey) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & ShortcutHandler::shiftKey) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & ShortcutHandler::optionKey) mask |= XCB_MOD_MASK_1;
    if (modifiers & ShortcutHandler::controlKey) mask |= XCB_MOD_MASK_4;
    return mask;
}

std::uint16_t X11HotKeyGrabber::numLockMask() {
    if (!m_symbols) return kFallbackNumLockMask;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock(
        xcb_key_symbols_get_keycode(m_symbols, kKeysymNumLock), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr),
        &std::free);
    if (!numLock || !mapping) return kFallbackNumLockMask;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == XCB_NO_SYMBOL) continue;
            for (const xcb_keycode_t* n = numLock.get(); *n != XCB_NO_SYMBOL; ++n)
                if (*n == code) return static_cast<std::uint16_t>(1u << modifier);
        }
    return kFallbackNumLockMask;
}

int X11HotKeyGrabber::registerEventHotKey(int key, unsigned modifiers,
                                          const ShortcutHandler::EventHotKeyID& id) {
    const std::uint32_t keysym = keysymOfQtKey(key);
    if (!keysym || !m_symbols) {
        PlatformLog::warning(kX11HotKeyTag, "no keysym for key " + std::to_string(key));
        return -1;
    }
    Grab grab;
    grab.modifiers = xModifiersOf(modifiers);
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym)) {
        for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
            grab.keycodes.push_back(*code);
        std::free(codes);
    }
    if (grab.keycodes.empty()) {
        PlatformLog::warning(kX11HotKeyTag, "no keycode for keysym " + std::to_string(keysym));
        return -1;
    }
    if (const auto old = m_grabs.find(id.id); old != m_grabs.end()) {
        ungrab(old->second);
        m_grabs.erase(old);
    }
    const std::uint16_t numLock = numLockMask();
    const std::array<std::uint16_t, 4> locks = {0, numLock, XCB_MOD_MASK_LOCK,
                                                static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK)};
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t code : grab.keycodes)
        for (const std::uint16_t lock : locks)
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, grab.modifiers | lock, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int failure = 0;
    for (const auto& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            if (!failure) failure = error->error_code;
            std::free(error);
        }
    }
    if (failure) {
        ungrab(grab);
        xcb_flush(m_connection);
        PlatformLog::warning(kX11HotKeyTag, "hot key " + std::to_string(id.id) +
                                                " refused by the X server, error " + std::to_string(failure));
        return failure;
    }
    m_grabs[id.id] = std::move(grab);
    return 0;
}

void X11HotKeyGrabber::ungrab(const Grab& grab) {
    const std::uint16_t numLock = numLockMask();
    for (const xcb_keycode_t code : grab.keycodes)
        for (const std::uint16_t lock : {std::uint16_t{0}, numLock, std::uint16_t{XCB_MOD_MASK_LOCK},
                                         static_cast<std::uint16_t>(numLock | XCB_MOD_MASK_LOCK)})
            xcb_ungrab_key(m_connection, code, m_root, grab.modifiers | lock);
}

void X11HotKeyGrabber::unregisterEventHotKey(const ShortcutHandler::EventHotKeyID& id) {
    const auto it = m_grabs.find(id.id);
    if (it == m_grabs.end()) return;
    ungrab(it->second);
    xcb_flush(m_connection);
    m_grabs.erase(it);
}

void X11HotKeyGrabber::installEventHandler(PressHandler handler) {
    m_handler = std::move(handler);
}

bool X11HotKeyGrabber::handleEvent(const xcb_generic_event_t* event) {
    if (!event || (event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const std::uint16_t state = press->state & kX11ComparedModifiers;
    for (const auto& [id, grab] : m_grabs) {
        if (grab.modifiers != state) continue;
        for (const xcb_keycode_t code : grab.keycodes) {
            if (code != press->detail) continue;
            if (m_handler) m_handler({ShortcutHandler::kSignature, id});
            return true;
        }
    }
    return false;
}

bool X11HotKeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
    return handleEvent(static_cast<const xcb_generic_event_t*>(message));
}

}  // namespace ko
