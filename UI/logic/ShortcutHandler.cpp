// The global hot keys' registrations and their dispatch. A registration is a
// flag per kind: set once the grabber accepted the key, cleared when it is
// removed. The registration rules are a table, one row per kind.
#include "UI/logic/ShortcutHandler.h"

#include "Biz/Log/LogHelper.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"

#include <algorithm>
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

namespace {

// The keyboard's virtual key numbers the preferences store, and Qt's key for each.
struct StoredKey {
    int stored;
    int qt;
};
constexpr StoredKey kStoredKeys[] = {
    {0, 'A'},          {1, 'S'},          {2, 'D'},          {3, 'F'},          {4, 'H'},
    {5, 'G'},          {6, 'Z'},          {7, 'X'},          {8, 'C'},          {9, 'V'},
    {11, 'B'},         {12, 'Q'},         {13, 'W'},         {14, 'E'},         {15, 'R'},
    {16, 'Y'},         {17, 'T'},         {18, '1'},         {19, '2'},         {20, '3'},
    {21, '4'},         {22, '6'},         {23, '5'},         {24, '='},         {25, '9'},
    {26, '7'},         {27, '-'},         {28, '8'},         {29, '0'},         {30, ']'},
    {31, 'O'},         {32, 'U'},         {33, '['},         {34, 'I'},         {35, 'P'},
    {36, 0x01000004},  {37, 'L'},         {38, 'J'},         {39, '\''},        {40, 'K'},
    {41, ';'},         {42, '\\'},        {43, ','},         {44, '/'},         {45, 'N'},
    {46, 'M'},         {47, '.'},         {48, 0x01000001},  {49, ' '},         {50, '`'},
    {51, 0x01000003},  {53, 0x01000000},  {96, 0x01000034},  {97, 0x01000035},  {98, 0x01000036},
    {99, 0x01000032},  {100, 0x01000037}, {101, 0x01000038}, {103, 0x0100003a}, {105, 0x0100003c},
    {107, 0x0100003d}, {109, 0x01000039}, {111, 0x0100003b}, {113, 0x0100003e}, {115, 0x01000010},
    {116, 0x01000016}, {117, 0x01000007}, {118, 0x01000033}, {119, 0x01000011}, {120, 0x01000031},
    {121, 0x01000017}, {122, 0x01000030}, {123, 0x01000012}, {124, 0x01000014}, {125, 0x01000015},
    {126, 0x01000013},
};

std::optional<KeyboardShortcut> storedToQt(const std::optional<KeyboardShortcut>& stored) {
    if (!stored) return std::nullopt;
    const auto qt = ShortcutHandler::fromStoredShortcut(*stored);
    if (!qt)
        KO_LOG(LogHelper::kWarning, "stored hot key " + std::to_string(stored->key) + " has no key here");
    return qt;
}

}  // namespace

std::optional<KeyboardShortcut> ShortcutHandler::fromStoredShortcut(const KeyboardShortcut& stored) {
    if (stored.isEmpty()) return KeyboardShortcut{};
    const auto* found = std::find_if(std::begin(kStoredKeys), std::end(kStoredKeys),
                                     [&](const StoredKey& k) { return k.stored == stored.key; });
    if (found == std::end(kStoredKeys)) return std::nullopt;
    unsigned modifiers = 0;
    if (stored.modifiers & kStoredShiftMask) modifiers |= kQtShiftModifier;
    if (stored.modifiers & kStoredCommandMask) modifiers |= kQtControlModifier;
    if (stored.modifiers & kStoredOptionMask) modifiers |= kQtAltModifier;
    if (stored.modifiers & kStoredControlMask) modifiers |= kQtMetaModifier;
    return KeyboardShortcut{found->qt, modifiers};
}

void ShortcutHandler::registerShortcut() {
    auto& state = shortcutState();
    if (state.grabber)
        state.grabber->installEventHandler([](const EventHotKeyID& id) {
            return MyHotKeyHandler(HotKeyEvent{0, id});
        });
    const auto preferences = Facade::sharedInstance().preferenceManager();
    registerShortcut(kCapture, storedToQt(guarded(preferences, &IPreferenceManagerForUI::captureShortcut)));
    registerShortcut(kOpenWindow,
                     storedToQt(guarded(preferences, &IPreferenceManagerForUI::openWndShortcut)));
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
