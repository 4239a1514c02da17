// Where no program may grab keys (here the offscreen platform, like a native
// Wayland session) the hot-key service registers nothing, says so once and
// never fails the caller.
#include "UI/qt/hotkeys/HotKeyService.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace hotkey_service_test {

using ko::ShortcutHandler;

TEST(HotKeyServiceTest, WithoutX11NothingIsGrabbedAndTheReasonIsLoggedOnce) {
    kotest::LogCapture log;
    const auto service = ko::HotKeyService::forApplication();
    ASSERT_NE(service, nullptr);
    int presses = 0;
    service->installEventHandler([&](const ShortcutHandler::EventHotKeyID&) { return ++presses; });
    EXPECT_EQ(service->registerEventHotKey('A', ShortcutHandler::cmdKey, {ShortcutHandler::kSignature, 1}),
              0);
    EXPECT_EQ(service->registerEventHotKey(0x01000000, 0, {ShortcutHandler::kSignature, 2}), 0);
    service->unregisterEventHotKey({ShortcutHandler::kSignature, 2});
    int mentions = 0;
    for (const auto& line : log.lines())
        if (line.message.find("zantoko --screenshot") != std::string::npos) ++mentions;
    EXPECT_EQ(mentions, 1);
    EXPECT_EQ(presses, 0);
}

}  // namespace hotkey_service_test
