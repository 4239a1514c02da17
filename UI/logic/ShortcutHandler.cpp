// The global hot keys' registrations and their dispatch. A registration is a
// flag per kind: set once the grabber accepted the key, cleared when it is
// removed. The registration rules are a table, one row per kind.
#include "UI/logic/ShortcutHandler.h"

#include "Biz/Log/LogHelper.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"

#include <array>

namespace ko {
namespace {

struct ShortcutKindRule {
    bool skipWhenRegistered;  // a second registration keeps the first
    bool skipWhenEmpty;       // an empty shortcut is not registered
    bool replaceRegistered;   // a second registration replaces the first
    int fixedKey;             // 0: the shortcut's key and modifiers
};

// Indexed by kind; row 0 unused.
constexpr std::array<ShortcutKindRule, 6> kShortcutKindRules = {{
    {false, false, false, 0},
    {true, true, false, 0},                               // 1 screenshot
    {true, false, false, ShortcutHandler::kQtKeyEscape},  // 2 Escape while capturing
    {false, true, true, 0},                               // 3 open the main window
    {true, false, false, ShortcutHandler::kQtKeyReturn},  // 4 Return while capturing
    {true, false, false, 0},                              // 5 undo while capturing
}};

struct ShortcutState {
    std::shared_ptr<ShortcutHandler::IHotKeyGrabber> grabber;
    std::weak_ptr<ISnipManager> snip;
    std::array<bool, 6> registered{};
};

ShortcutState& shortcutState() {
    static ShortcutState state;
    return state;
}

bool isShortcutKind(int kind) {
    return kind >= ShortcutHandler::kCapture && kind <= ShortcutHandler::kRevoke;
}

ShortcutHandler::EventHotKeyID hotKeyIdOf(int kind) {
    return {ShortcutHandler::kSignature, static_cast<std::uint32_t>(kind)};
}

std::shared_ptr<ISnipManager> snipManager() {
    auto snip = shortcutState().snip.lock();
    if (!snip) KO_LOG(LogHelper::kWarning, "hot key pressed, but there is no screenshot tool");
    return snip;
}

}  // namespace

void ShortcutHandler::setHotKeyGrabber(std::shared_ptr<IHotKeyGrabber> grabber) {
    shortcutState().grabber = std::move(grabber);
}

void ShortcutHandler::setSnipManager(std::weak_ptr<ISnipManager> snip) {
    shortcutState().snip = std::move(snip);
}

void ShortcutHandler::reset() {
    shortcutState() = ShortcutState{};
}

unsigned ShortcutHandler::convertModifiers(unsigned qtModifiers) {
    unsigned bits = 0;
    if (qtModifiers & kQtControlModifier) bits |= cmdKey;
    if (qtModifiers & kQtShiftModifier) bits |= shiftKey;
    if (qtModifiers & kQtAltModifier) bits |= optionKey;
    if (qtModifiers & kQtMetaModifier) bits |= controlKey;
    return bits;
}

bool ShortcutHandler::isRegistered(int kind) {
    return isShortcutKind(kind) && shortcutState().registered[static_cast<std::size_t>(kind)];
}

void ShortcutHandler::registerShortcut() {
    auto& state = shortcutState();
    if (state.grabber)
        state.grabber->installEventHandler([](const EventHotKeyID& id) {
            return MyHotKeyHandler(HotKeyEvent{0, id});
        });
    const auto preferences = Facade::sharedInstance().preferenceManager();
    registerShortcut(kCapture, guarded(preferences, &IPreferenceManagerForUI::captureShortcut));
    registerShortcut(kOpenWindow, guarded(preferences, &IPreferenceManagerForUI::openWndShortcut));
}

int ShortcutHandler::registerShortcut(int kind, const std::optional<KeyboardShortcut>& shortcut) {
    if (!isShortcutKind(kind)) return 0;
    const ShortcutKindRule& rule = kShortcutKindRules[static_cast<std::size_t>(kind)];
    if (rule.skipWhenRegistered && isRegistered(kind)) return 0;
    const KeyboardShortcut given = shortcut.value_or(KeyboardShortcut{});
    if (rule.skipWhenEmpty && given.isEmpty()) return 0;
    // Kind 3 again (the preferences changed it): the old key goes first.
    if (rule.replaceRegistered) unregisterShortcut(kind);

    auto& state = shortcutState();
    if (!state.grabber) {
        KO_LOG(LogHelper::kWarning,
               "hot key " + std::to_string(kind) + " not registered: no hot-key service");
        return 0;
    }
    const int key = rule.fixedKey ? rule.fixedKey : given.key;
    const unsigned modifiers = rule.fixedKey ? 0 : convertModifiers(given.modifiers);
    const int status = state.grabber->registerEventHotKey(key, modifiers, hotKeyIdOf(kind));
    if (status != 0) {
        KO_LOG(LogHelper::kWarning,
               "hot key " + std::to_string(kind) + " not registered, status " + std::to_string(status));
        return status;
    }
    state.registered[static_cast<std::size_t>(kind)] = true;
    return 0;
}

void ShortcutHandler::unregisterShortcut(int kind) {
    if (!isRegistered(kind)) return;
    auto& state = shortcutState();
    if (state.grabber) state.grabber->unregisterEventHotKey(hotKeyIdOf(kind));
    state.registered[static_cast<std::size_t>(kind)] = false;
}

int MyHotKeyHandler(const ShortcutHandler::HotKeyEvent& event) {
    if (event.readStatus != 0) return event.readStatus;
    if (event.id.signature != ShortcutHandler::kSignature) return 0;
    switch (event.id.id) {
        case ShortcutHandler::kCapture: {
            Facade& facade = Facade::sharedInstance();
            guarded(facade.statisticManager(), &IStatisticManagerForUI::sendBusinessLog,
                    std::string("screenshot"), nlohmann::ordered_json{{"entry", 1}});
            const auto coordinator = facade.uiManager();
            const auto chat = coordinator ? coordinator->currentChatViewController() : nullptr;
            const auto context = chat ? chat->context() : std::nullopt;
            if (const auto snip = snipManager())
                snip->startCapture(context ? context->uid : 0, context ? context->chatType : 0);
            break;
        }
        case ShortcutHandler::kEscape:
            if (const auto snip = snipManager()) snip->endCapture(false);
            break;
        case ShortcutHandler::kOpenWindow:
            guarded(Facade::sharedInstance().uiManager(), &UIManager::showWindows);
            break;
        case ShortcutHandler::kEnter:
            if (const auto snip = snipManager()) snip->finishCapture();
            break;
        case ShortcutHandler::kRevoke:
            KO_LOG(LogHelper::kInfo, "截图使用 Command + Z 快捷键");
            if (const auto snip = snipManager()) snip->revokeAction();
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace ko
