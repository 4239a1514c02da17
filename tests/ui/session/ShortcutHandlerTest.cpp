// The global hot keys without a toolkit: the modifier conversion, the
// registration rules of each kind, and what each press does.
#include "../UiTestKit.h"

#include "UI/logic/ShortcutHandler.h"

namespace {

using ko::KeyboardShortcut;
using ko::ShortcutHandler;
using uitest::UiTest;

class ShortcutFakeGrabber : public ShortcutHandler::IHotKeyGrabber {
public:
    struct Grab {
        int key;
        unsigned modifiers;
        std::uint32_t id;
    };
    int registerEventHotKey(int key, unsigned modifiers, const ShortcutHandler::EventHotKeyID& id) override {
        EXPECT_EQ(id.signature, ShortcutHandler::kSignature);
        if (failWith) return failWith;
        grabs.push_back({key, modifiers, id.id});
        return 0;
    }
    void unregisterEventHotKey(const ShortcutHandler::EventHotKeyID& id) override {
        released.push_back(id.id);
    }
    void installEventHandler(PressHandler h) override {
        ++installs;
        handler = std::move(h);
    }
    // A press of the kind's key, as the service reports it.
    int press(std::uint32_t kind) { return handler({ShortcutHandler::kSignature, kind}); }

    std::vector<Grab> grabs;
    std::vector<std::uint32_t> released;
    PressHandler handler;
    int installs = 0;
    int failWith = 0;
};

class ShortcutFakeSnip : public ko::ISnipManager {
public:
    void startCapture(std::int64_t chatId, int chatType) override {
        calls.push_back("start " + std::to_string(chatId) + "/" + std::to_string(chatType));
    }
    void endCapture(bool keep) override { calls.push_back(std::string("end ") + (keep ? "1" : "0")); }
    void finishCapture() override { calls.push_back("finish"); }
    void revokeAction() override { calls.push_back("revoke"); }
    std::vector<std::string> calls;
};

class ShortcutHandlerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ShortcutHandler::reset();
        ShortcutHandler::setHotKeyGrabber(grabber);
        ShortcutHandler::setSnipManager(snip);
    }
    void TearDown() override {
        ShortcutHandler::reset();
        UiTest::TearDown();
    }
    std::shared_ptr<ShortcutFakeGrabber> grabber = std::make_shared<ShortcutFakeGrabber>();
    std::shared_ptr<ShortcutFakeSnip> snip = std::make_shared<ShortcutFakeSnip>();
};

TEST_F(ShortcutHandlerTest, QtModifiersBecomeEventManagerBitsAndOthersAreDropped) {
    struct Case {
        unsigned qt;
        unsigned bits;
    };
    const Case cases[] = {
        {ShortcutHandler::kQtMetaModifier | ShortcutHandler::kQtAltModifier,
         0x1000 | 0x800},                              // Control+Option
        {ShortcutHandler::kQtControlModifier, 0x100},  // Command
        {ShortcutHandler::kQtShiftModifier, 0x200},
        {ShortcutHandler::kQtControlModifier | ShortcutHandler::kQtShiftModifier |
             ShortcutHandler::kQtAltModifier | ShortcutHandler::kQtMetaModifier,
         0x1b00},
        {0x20000000 /* keypad */ | 0x40000000 /* group switch */, 0},
        {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qt);
        EXPECT_EQ(ShortcutHandler::convertModifiers(c.qt), c.bits);
    }
}

TEST_F(ShortcutHandlerTest, ControlOptionAIsGrabbedWithItsConvertedModifiers) {
    const KeyboardShortcut controlOptionA{'A',
                                          ShortcutHandler::kQtMetaModifier | ShortcutHandler::kQtAltModifier};
    EXPECT_EQ(ShortcutHandler::registerShortcut(1, controlOptionA), 0);
    ASSERT_EQ(grabber->grabs.size(), 1u);
    EXPECT_EQ(grabber->grabs[0].key, 'A');
    EXPECT_EQ(grabber->grabs[0].modifiers, ShortcutHandler::controlKey | ShortcutHandler::optionKey);
    EXPECT_EQ(grabber->grabs[0].id, 1u);
    EXPECT_TRUE(ShortcutHandler::isRegistered(1));
}

TEST_F(ShortcutHandlerTest, EachKindFollowsItsRegistrationRule) {
    const KeyboardShortcut commandZ{ShortcutHandler::kQtKeyZ, ShortcutHandler::kQtControlModifier};
    const KeyboardShortcut other{'B', ShortcutHandler::kQtShiftModifier};
    const KeyboardShortcut empty{};

    // Empty shortcuts: kinds 1 and 3 register nothing; 2 and 4 ignore the argument.
    EXPECT_EQ(ShortcutHandler::registerShortcut(1, empty), 0);
    EXPECT_EQ(ShortcutHandler::registerShortcut(1, std::nullopt), 0);
    EXPECT_EQ(ShortcutHandler::registerShortcut(3, empty), 0);
    EXPECT_TRUE(grabber->grabs.empty());
    EXPECT_FALSE(ShortcutHandler::isRegistered(1));

    EXPECT_EQ(ShortcutHandler::registerShortcut(2, std::nullopt), 0);
    EXPECT_EQ(ShortcutHandler::registerShortcut(2, other), 0) << "kind 2 twice keeps the first";
    EXPECT_EQ(ShortcutHandler::registerShortcut(4, other), 0);
    EXPECT_EQ(ShortcutHandler::registerShortcut(5, commandZ), 0);
    ASSERT_EQ(grabber->grabs.size(), 3u);
    EXPECT_EQ(grabber->grabs[0].key, ShortcutHandler::kQtKeyEscape);
    EXPECT_EQ(grabber->grabs[0].modifiers, 0u);
    EXPECT_EQ(grabber->grabs[1].key, ShortcutHandler::kQtKeyReturn);
    EXPECT_EQ(grabber->grabs[1].modifiers, 0u) << "the given shortcut is ignored";
    EXPECT_EQ(grabber->grabs[2].key, ShortcutHandler::kQtKeyZ);
    EXPECT_EQ(grabber->grabs[2].modifiers, ShortcutHandler::cmdKey);

    // Kind 3 again replaces the old key; kind 5 without a key still registers.
    EXPECT_EQ(ShortcutHandler::registerShortcut(3, other), 0);
    EXPECT_EQ(ShortcutHandler::registerShortcut(3, commandZ), 0);
    EXPECT_EQ(grabber->released, std::vector<std::uint32_t>{3});
    EXPECT_EQ(grabber->grabs.back().key, ShortcutHandler::kQtKeyZ);

    EXPECT_EQ(ShortcutHandler::registerShortcut(9, other), 0);
    EXPECT_EQ(ShortcutHandler::registerShortcut(0, other), 0);
    EXPECT_EQ(grabber->grabs.size(), 5u) << "unknown kinds register nothing";
}

TEST_F(ShortcutHandlerTest, UnregisteringOnlyTouchesRegisteredKinds) {
    ShortcutHandler::unregisterShortcut(4);
    ShortcutHandler::unregisterShortcut(9);
    ShortcutHandler::unregisterShortcut(-1);
    EXPECT_TRUE(grabber->released.empty());

    ShortcutHandler::registerShortcut(4, std::nullopt);
    ShortcutHandler::unregisterShortcut(4);
    ShortcutHandler::unregisterShortcut(4);
    EXPECT_EQ(grabber->released, std::vector<std::uint32_t>{4});
    EXPECT_FALSE(ShortcutHandler::isRegistered(4));
    EXPECT_EQ(ShortcutHandler::registerShortcut(4, std::nullopt), 0);
    EXPECT_TRUE(ShortcutHandler::isRegistered(4)) << "it can be registered again";
}

TEST_F(ShortcutHandlerTest, AFailedGrabReturnsItsCodeAndLeavesTheKindFree) {
    grabber->failWith = 10;  // BadAccess: another program holds the key
    EXPECT_EQ(ShortcutHandler::registerShortcut(2, std::nullopt), 10);
    EXPECT_FALSE(ShortcutHandler::isRegistered(2));
    grabber->failWith = 0;
    EXPECT_EQ(ShortcutHandler::registerShortcut(2, std::nullopt), 0);
    EXPECT_TRUE(ShortcutHandler::isRegistered(2));
}

TEST_F(ShortcutHandlerTest, RegisterShortcutInstallsTheHandlerAndTakesBothShortcutsFromThePreferences) {
    // Stored codes: key 0 is A, Command held.
    scenario->captureShortcut = KeyboardShortcut{0, ShortcutHandler::kStoredCommandMask};
    scenario->openWndShortcut = KeyboardShortcut{};
    ko::Facade::sharedInstance().load();
    ShortcutHandler::registerShortcut();
    EXPECT_EQ(grabber->installs, 1);
    ASSERT_EQ(grabber->grabs.size(), 1u) << "the empty open-window shortcut is not registered";
    EXPECT_EQ(grabber->grabs[0].id, 1u);
    EXPECT_EQ(grabber->grabs[0].key, 'A');
    EXPECT_EQ(grabber->grabs[0].modifiers, ShortcutHandler::cmdKey);
}

TEST_F(ShortcutHandlerTest, StoredShortcutsBecomeQtKeysAndModifiers) {
    using H = ShortcutHandler;
    struct Case {
        KeyboardShortcut stored;
        std::optional<KeyboardShortcut> qt;
    };
    const Case cases[] = {
        {{}, KeyboardShortcut{}},  // empty stays empty
        {{0, H::kStoredCommandMask}, KeyboardShortcut{'A', H::kQtControlModifier}},
        {{46, H::kStoredShiftMask | H::kStoredControlMask},
         KeyboardShortcut{'M', H::kQtShiftModifier | H::kQtMetaModifier}},
        {{0, H::kStoredControlMask | H::kStoredOptionMask},
         KeyboardShortcut{'A', H::kQtMetaModifier | H::kQtAltModifier}},
        {{53, 0}, KeyboardShortcut{H::kQtKeyEscape, 0}},
        {{122, H::kStoredOptionMask}, KeyboardShortcut{0x01000030, H::kQtAltModifier}},  // F1
        {{10, H::kStoredCommandMask}, std::nullopt},                                     // no such key here
        {{999, H::kStoredCommandMask}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.key) + "/" + std::to_string(c.stored.modifiers));
        const auto qt = H::fromStoredShortcut(c.stored);
        ASSERT_EQ(qt.has_value(), c.qt.has_value());
        if (qt) {
            EXPECT_EQ(qt->key, c.qt->key);
            EXPECT_EQ(qt->modifiers, c.qt->modifiers);
        }
    }
}

TEST_F(ShortcutHandlerTest, AStoredKeyWithoutAQtKeyIsNotRegistered) {
    scenario->captureShortcut = KeyboardShortcut{10, ShortcutHandler::kStoredCommandMask};
    ko::Facade::sharedInstance().load();
    ShortcutHandler::registerShortcut();
    EXPECT_TRUE(grabber->grabs.empty());
}

TEST_F(ShortcutHandlerTest, EachPressActsOnItsKind) {
    ko::Facade::sharedInstance().load();
    ShortcutHandler::registerShortcut();
    mainView()->close();

    EXPECT_EQ(grabber->press(1), 0);
    EXPECT_EQ(snip->calls, std::vector<std::string>{"start 0/0"}) << "no chat open: 0 and 0";
    ASSERT_EQ(scenario->businessLogs.size(), 1u);
    EXPECT_EQ(scenario->businessLogs[0].first, "screenshot");
    EXPECT_EQ(scenario->businessLogs[0].second, (nlohmann::ordered_json{{"entry", 1}}));

    grabber->press(2);
    grabber->press(4);
    kotest::LogCapture log;
    grabber->press(5);
    EXPECT_TRUE(uitest::logged(log, "截图使用 Command + Z 快捷键"));
    EXPECT_EQ(grabber->press(7), 0);
    EXPECT_EQ(snip->calls, (std::vector<std::string>{"start 0/0", "end 0", "finish", "revoke"}));

    grabber->press(3);
    pump();
    EXPECT_TRUE(mainView()->isVisible()) << "kind 3 brings up the main window";
}

TEST_F(ShortcutHandlerTest, AnUnreadablePressReturnsItsErrorAndDoesNothing) {
    EXPECT_EQ(ko::MyHotKeyHandler({-9870, {ShortcutHandler::kSignature, 1}}), -9870);
    EXPECT_TRUE(snip->calls.empty());
    EXPECT_TRUE(scenario->businessLogs.empty());
}

TEST_F(ShortcutHandlerTest, WithoutAScreenshotToolAPressOnlyLogs) {
    ShortcutHandler::setSnipManager({});
    kotest::LogCapture log;
    EXPECT_EQ(ko::MyHotKeyHandler({0, {ShortcutHandler::kSignature, 4}}), 0);
    EXPECT_TRUE(uitest::logged(log, "no screenshot tool"));
}

}  // namespace
