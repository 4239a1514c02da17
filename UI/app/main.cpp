// zantoko: the desktop client. Brings up Qt, lends the toolkit-free user
// interface its ports (windows, the application, string tables, the GUI
// thread's clock, the main menu) and hands over to the application delegate,
// which runs the launch sequence (it loads the user interface). The event
// loop runs until a quit the delegate agrees to (the menu's Quit, closing the
// last window) or one it is only told of (SIGTERM, SIGINT, the session's
// end); the delegate's termination bookkeeping runs then and zantoko exits 0.
//
// One instance per user and data folder: a launch that finds zantoko running
// hands its request (a ko:// link from the desktop, --reopen, --show,
// --screenshot; reopen when it has none) to it and exits 0. A bad command line
// exits 2; an unsafe instance folder exits 1. Both say why on standard error.
//
// A relaunch starts zantoko with --relaunch-after-pid <pid> (directly, or
// from restart.sh): it first waits for that process to end, so the ending
// instance's lock is free when this one asks for it.
#include "FirstShowMarker.h"
#include "SignalQuit.h"

#include "UI/qt/InstanceChannel.h"
#include "UI/qt/InstanceCommandLine.h"
#include "UI/qt/InstanceFolder.h"
#include "platform/PlatformLog.h"

#include "UI/logic/AppDelegate.h"
#include "UI/logic/AppShell.h"
#include "UI/logic/MainMenuModel.h"
#include "UI/logic/ShortcutHandler.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/AppCrashCapture.h"
#include "UI/qt/AppDocumentStore.h"
#include "UI/qt/MenuActionTable.h"
#include "UI/qt/ProcessRelaunch.h"
#include "UI/qt/ProductLogo.h"
#include "UI/qt/QtAppHost.h"
#include "UI/qt/QtApplicationPort.h"
#include "UI/qt/QtMainQueuePoster.h"
#include "UI/qt/QtStringTables.h"
#include "UI/qt/QtUiClock.h"
#include "UI/qt/QtViewFactory.h"
#include "UI/qt/ToolTipDelayStyle.h"
#include "UI/qt/alerts/QtAlertPresenter.h"
#include "UI/qt/alerts/QtSound.h"
#include "UI/qt/hotkeys/HotKeyService.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyleFactory>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Where the requests of later launches (and this launch's own) go once the
// user interface is loaded: links and reopen to the delegate, show to the
// coordinator, screenshot as the screenshot hot key's press (the way a native
// Wayland desktop, where no program may grab keys, reaches it).
void handleInstanceMessage(ko::AppDelegate& delegate, ko::IAppCoordinator& coordinator,
                           const ko::InstanceMessage& message) {
    ko::PlatformLog::info("zantoko",
                          std::string("instance request: ") + ko::InstanceMessage::verbName(message.verb));
    if (ko::FirstShowMarker::isRequested()) {
        std::printf("zantoko: instance request verb=%s argument=%s\n",
                    ko::InstanceMessage::verbName(message.verb), message.argument.c_str());
        std::fflush(stdout);
    }
    switch (message.verb) {
        case ko::InstanceVerb::url:
            delegate.handleURLEvent(message.argument);
            break;
        case ko::InstanceVerb::reopen:
            delegate.applicationShouldHandleReopen();
            break;
        case ko::InstanceVerb::show:
            coordinator.showWindows();
            break;
        case ko::InstanceVerb::screenshot:
            ko::MyHotKeyHandler({0, {ko::ShortcutHandler::kSignature, ko::ShortcutHandler::kCapture}});
            break;
    }
}

// The menu's words the delegate answers; Quit runs the quit decision.
void addDelegateActions(ko::MenuActionTable& actions, const std::shared_ptr<ko::AppDelegate>& delegate,
                        const std::shared_ptr<ko::QtAppHost>& host) {
    const std::weak_ptr<ko::AppDelegate> weak = delegate;
    using Action = void (ko::AppDelegate::*)();
    const std::pair<const char*, Action> words[] = {
        {"updatePreference", &ko::AppDelegate::updatePreference},
        {"showUpdateWindow", &ko::AppDelegate::showUpdateWindow},
        {"feedBackCenter", &ko::AppDelegate::feedBackCenter},
        {"showHelpCenter", &ko::AppDelegate::showHelpCenter},
        {"resetTcpConnSetting", &ko::AppDelegate::resetTcpConnSetting},
        {"saveAction", &ko::AppDelegate::saveAction},
    };
    for (const auto& [word, action] : words)
        actions.set(word, [weak, action = action] {
            if (const auto self = weak.lock()) ((*self).*action)();
        });
    const std::weak_ptr<ko::QtAppHost> weakHost = host;
    actions.set("terminate", [weakHost] {
        if (const auto self = weakHost.lock()) self->quitRequested();
    });
}

// Whether the process has ended: gone, or a zombie waiting for its parent.
bool processHasEnded(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

// Takes "--relaunch-after-pid <pid>" out of the arguments and waits (at most
// a minute) for that process to end. False for a malformed process id.
bool waitForRelaunchedPid(std::vector<std::string>& arguments) {
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (*it != "--relaunch-after-pid") continue;
        const auto value = std::next(it);
        if (value == arguments.end() || value->empty() || value->size() > 9 ||
            value->find_first_not_of("0123456789") != std::string::npos)
            return false;
        const long pid = std::stol(*value);
        arguments.erase(it, std::next(value));
        if (pid <= 1) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!processHasEnded(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using Clock = ko::FirstShowMarker::Clock;
    const auto mainStart = Clock::now();

    // Read before Qt starts: its platform plug-in may consume the token.
    const std::string activationToken = ko::InstanceCommandLine::activationTokenFromEnvironment();

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const auto qtBegin = Clock::now();
    QApplication app(argc, argv);
    const auto qtEnd = Clock::now();

    // Qt has taken its own options out of argv by now.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!waitForRelaunchedPid(arguments)) {
        std::fprintf(stderr, "zantoko: --relaunch-after-pid needs a process id\n");
        return 2;
    }
    auto commandLine = ko::InstanceCommandLine::parse(arguments);
    if (const auto* error = std::get_if<ko::Error>(&commandLine)) {
        std::fprintf(stderr, "zantoko: %s\n", error->message.c_str());
        return 2;
    }
    std::optional<ko::InstanceMessage> request = std::get<std::optional<ko::InstanceMessage>>(commandLine);
    if (request) request->activationToken = activationToken;
    ko::InstanceMessage handOver = request.value_or(ko::InstanceMessage{});
    handOver.activationToken = activationToken;
    auto opened = ko::InstanceChannel::open(ko::InstanceFolder::defaultPath(),
                                            ko::InstanceChannel::defaultBaseName(), handOver);
    if (std::holds_alternative<ko::InstanceChannel::HandedOver>(opened)) return 0;
    if (const auto* error = std::get_if<ko::Error>(&opened)) {
        std::fprintf(stderr, "zantoko: %s\n", error->describe().c_str());
        return 1;
    }
    std::unique_ptr<ko::InstanceChannel> instance =
        std::move(std::get<std::unique_ptr<ko::InstanceChannel>>(opened));
    if (request) instance->post(*request);
    QApplication::setStyle(new ko::ToolTipDelayStyle(QStyleFactory::create(QStringLiteral("Fusion")),
                                                     ko::UserDefaults::standard()));
    QApplication::setApplicationName(QStringLiteral("ZantoKo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zantoko"));

    std::optional<ko::FirstShowMarker> marker;
    if (ko::FirstShowMarker::isRequested()) {
        marker.emplace(mainStart);
        marker->setQtStart(qtBegin, qtEnd);
    }

    ko::QtMainQueuePoster::install();
    auto host = std::make_shared<ko::QtAppHost>();
    ko::SignalQuit signalQuit([weakHost = std::weak_ptr<ko::QtAppHost>(host)] {
        if (const auto self = weakHost.lock()) self->terminateNow();
    });

    auto strings = std::make_shared<ko::LocalizedStrings>(ko::QtStringTables::loadForUser());
    auto application = std::make_shared<ko::QtApplicationPort>();
    auto mainMenu = std::make_shared<ko::MainMenuModel>();
    auto actions = std::make_shared<ko::MenuActionTable>(ko::MenuActionTable::standard(application));
    QApplication::setWindowIcon(ko::ProductLogo::icon(app.palette()));

    ko::UiPorts ports;
    ports.views = std::make_shared<ko::QtViewFactory>(mainMenu, strings, actions);
    ports.application = application;
    ports.strings = strings;
    ports.clock = std::make_shared<ko::QtUiClock>();
    ports.mainMenu = mainMenu;
    ports.relaunch = ko::ProcessRelaunch::create(
        ko::NotificationCenter::defaultCenter(),
        [weakHost = std::weak_ptr<ko::QtAppHost>(host)](std::function<void(bool)> decided) {
            if (const auto self = weakHost.lock())
                self->quitRequested(std::move(decided));
            else if (decided)
                decided(false);
        },
        ko::ProcessRelaunch::installedScriptPath());
    ports.captureExclusion = std::make_shared<ko::CaptureExclusion>();
    ports.alerts = std::make_shared<ko::QtAlertPresenter>(ports.captureExclusion);
    ports.sound = std::make_shared<ko::QtSound>();
    ports.shortcuts = std::make_shared<ko::ShortcutHandlerPort>();
    ko::installUiPorts(std::move(ports));
    // The hot keys themselves are registered after the first login.
    ko::ShortcutHandler::setHotKeyGrabber(ko::HotKeyService::forApplication());

    ko::AppDelegate::Dependencies dependencies;
    dependencies.host = host;
    dependencies.shell = std::make_shared<ko::AppShell>();
    auto coordinator = std::make_shared<ko::AppCoordinator>();
    dependencies.coordinator = coordinator;
    dependencies.crashCapture = std::make_shared<ko::AppCrashCapture>();
    dependencies.makeDocumentStore = ko::AppDocumentStore::maker(host, ko::AppDocumentStore::defaultFolder());
    dependencies.localized = [strings](const std::string& key) { return strings->localizedString(key); };
    auto delegate = ko::AppDelegate::create(std::move(dependencies));
    host->attach(delegate);
    addDelegateActions(*actions, delegate, host);

    // The launch sequence; it loads the user interface, which shows the main window.
    delegate->applicationDidFinishLaunching();
    // Waiting requests go out now.
    instance->setHandler([delegate, coordinator](const ko::InstanceMessage& message) {
        handleInstanceMessage(*delegate, *coordinator, message);
    });
    if (marker) marker->setOwnStartEnd(Clock::now());

    // Returns after the delegate's termination bookkeeping (run on aboutToQuit).
    const int status = QApplication::exec();

    instance.reset();
    ko::ShortcutHandler::reset();
    ko::installUiPorts({});
    ko::QtMainQueuePoster::uninstall();
    return status;
}
