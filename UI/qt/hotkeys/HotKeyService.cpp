// Picks the hot-key service by Qt's platform plug-in. The X11 grabber's event
// filter is removed from the application when the last owner lets it go.
#include "UI/qt/hotkeys/HotKeyService.h"

#include "UI/qt/hotkeys/X11HotKeyGrabber.h"
#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>

namespace ko {
namespace {

// No grabs on this desktop: every registration is refused quietly after one
// line in the log.
class HotKeyServiceUnavailable final : public ShortcutHandler::IHotKeyGrabber {
public:
    explicit HotKeyServiceUnavailable(std::string platform) : m_platform(std::move(platform)) {}
    int registerEventHotKey(int, unsigned, const ShortcutHandler::EventHotKeyID&) override {
        if (!m_logged.exchange(true))
            PlatformLog::info("hotkeys",
                              "global hot keys are not available on the " + m_platform +
                                  " platform; bind `zantoko --screenshot` and `zantoko --show` in the "
                                  "desktop's keyboard settings instead");
        return 0;
    }
    void unregisterEventHotKey(const ShortcutHandler::EventHotKeyID&) override {}
    void installEventHandler(PressHandler) override {}

private:
    std::string m_platform;
    std::atomic<bool> m_logged{false};
};

}  // namespace

std::shared_ptr<ShortcutHandler::IHotKeyGrabber> HotKeyService::forApplication() {
    const std::string platform = QGuiApplication::platformName().toStdString();
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (platform != "xcb" || !connection) return std::make_shared<HotKeyServiceUnavailable>(platform);

    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) return std::make_shared<HotKeyServiceUnavailable>(platform);
    auto* grabber = new X11HotKeyGrabber(connection, screen->root);
    QCoreApplication::instance()->installNativeEventFilter(grabber);
    return std::shared_ptr<X11HotKeyGrabber>(grabber, [](X11HotKeyGrabber* made) {
        if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(made);
        delete made;
    });
}

}  // namespace ko
