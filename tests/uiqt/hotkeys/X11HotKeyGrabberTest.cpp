// Global hot keys against a real X server: keys grabbed on the root window
// and pressed by another process (xdotool through XTEST) reach their kind,
// with NumLock off and on. Runs under xvfb-run (ctest label x11), which sets
// ZANTOKO_X11_TESTS; elsewhere it is skipped, so no test ever grabs keys on
// the user's own desktop. The conversion tables run everywhere.
#include "UI/qt/hotkeys/X11HotKeyGrabber.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace x11_hotkey_test {

using ko::ShortcutHandler;
using ko::X11HotKeyGrabber;

TEST(X11HotKeyGrabberTest, QtKeysBecomeKeysymsAndModifierBitsBecomeXMasks) {
    struct KeyCase {
        int qtKey;
        std::uint32_t keysym;
    };
    const KeyCase keys[] = {{'A', 'a'},           {'Z', 'z'},           {'5', '5'},
                            {' ', ' '},           {0x01000000, 0xff1b}, {0x01000004, 0xff0d},
                            {0x01000030, 0xffbe}, {0x0100003b, 0xffc9}, {0x01000099, 0}};
    for (const auto& c : keys) {
        SCOPED_TRACE(c.qtKey);
        EXPECT_EQ(X11HotKeyGrabber::keysymOfQtKey(c.qtKey), c.keysym);
    }
    EXPECT_EQ(X11HotKeyGrabber::xModifiersOf(ShortcutHandler::cmdKey), XCB_MOD_MASK_CONTROL);
    EXPECT_EQ(X11HotKeyGrabber::xModifiersOf(ShortcutHandler::controlKey | ShortcutHandler::optionKey),
              XCB_MOD_MASK_4 | XCB_MOD_MASK_1);
    EXPECT_EQ(X11HotKeyGrabber::xModifiersOf(ShortcutHandler::shiftKey), XCB_MOD_MASK_SHIFT);
}

// Runs xdotool with the arguments and waits for it; its exit status.
int x11Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class X11HotKeyGrabberX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ZANTOKO_X11_TESTS")) GTEST_SKIP() << "only under xvfb-run (ctest label x11)";
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0) << "no X server at DISPLAY";
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        grabber = std::make_unique<X11HotKeyGrabber>(connection, root);
        grabber->installEventHandler([this](const ShortcutHandler::EventHotKeyID& id) {
            EXPECT_EQ(id.signature, ShortcutHandler::kSignature);
            pressed.push_back(id.id);
            return 0;
        });
    }
    void TearDown() override {
        grabber.reset();
        if (connection) xcb_disconnect(connection);
    }

    // Feeds the connection's events to the grabber until `count` presses
    // arrived or 5 s passed; the key-press states seen are kept.
    bool waitForPresses(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pressed.size() < count && std::chrono::steady_clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                    states.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->state);
                grabber->handleEvent(event);
                std::free(event);
            }
            pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&descriptor, 1, 50);
        }
        return pressed.size() >= count;
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<X11HotKeyGrabber> grabber;
    std::vector<std::uint32_t> pressed;
    std::vector<std::uint16_t> states;
};

TEST_F(X11HotKeyGrabberX11Test, APressedShortcutReachesItsKindWithNumLockOffAndOn) {
    ASSERT_EQ(grabber->registerEventHotKey('A', ShortcutHandler::cmdKey | ShortcutHandler::optionKey,
                                           {ShortcutHandler::kSignature, 1}),
              0);
    ASSERT_EQ(grabber->registerEventHotKey(0x01000000, 0, {ShortcutHandler::kSignature, 2}), 0);

    ASSERT_EQ(x11Xdotool({"key", "ctrl+alt+a"}), 0);
    ASSERT_TRUE(waitForPresses(1));
    ASSERT_EQ(x11Xdotool({"key", "Num_Lock"}), 0);
    ASSERT_EQ(x11Xdotool({"key", "ctrl+alt+a"}), 0);
    ASSERT_TRUE(waitForPresses(2));
    ASSERT_EQ(x11Xdotool({"key", "Escape"}), 0);
    ASSERT_TRUE(waitForPresses(3));
    ASSERT_EQ(x11Xdotool({"key", "Num_Lock"}), 0);
    EXPECT_EQ(pressed, (std::vector<std::uint32_t>{1, 1, 2}));
    ASSERT_EQ(states.size(), 3u);
    EXPECT_NE(states[0] & XCB_MOD_MASK_2, states[1] & XCB_MOD_MASK_2) << "the second press had NumLock on";
}

TEST_F(X11HotKeyGrabberX11Test, AnUnregisteredKeyNoLongerArrivesAndAKeyHeldElsewhereIsRefused) {
    ASSERT_EQ(grabber->registerEventHotKey('Z', ShortcutHandler::cmdKey, {ShortcutHandler::kSignature, 5}),
              0);
    ASSERT_EQ(grabber->registerEventHotKey(0x01000004, 0, {ShortcutHandler::kSignature, 4}), 0);

    // Another client asking for the same key is refused with BadAccess.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    {
        X11HotKeyGrabber rival(other, root);
        EXPECT_EQ(rival.registerEventHotKey('Z', ShortcutHandler::cmdKey, {ShortcutHandler::kSignature, 5}),
                  10);
    }
    xcb_disconnect(other);

    grabber->unregisterEventHotKey({ShortcutHandler::kSignature, 5});
    ASSERT_EQ(x11Xdotool({"key", "ctrl+z"}), 0);
    ASSERT_EQ(x11Xdotool({"key", "Return"}), 0);
    // Return arrives; the released Ctrl+Z, pressed before it, never did.
    ASSERT_TRUE(waitForPresses(1));
    EXPECT_EQ(pressed, std::vector<std::uint32_t>{4});
}

}  // namespace x11_hotkey_test
