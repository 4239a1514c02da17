// zantoko: the desktop client. Brings up Qt, lends the toolkit-free user
// interface its ports (windows, the application, string tables, the GUI
// thread's clock, the main menu), loads the user interface and runs the event
// loop until the user quits (the menu's Quit, closing the last window, SIGTERM
// or SIGINT), then clears the user interface and exits 0.
//
// One instance per user and data folder: a launch that finds zantoko running
// hands its request (a ko:// link from the desktop, --reopen, --show,
// --screenshot; reopen when it has none) to it and exits 0. A bad command line
// exits 2; an unsafe instance folder exits 1. Both say why on standard error.
#include "FirstShowMarker.h"
#include "SignalQuit.h"

#include "UI/qt/InstanceChannel.h"
#include "UI/qt/InstanceCommandLine.h"
#include "UI/qt/InstanceFolder.h"
#include "platform/PlatformLog.h"

#include "UI/logic/MainMenuModel.h"
#include "UI/logic/Startup.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/MenuActionTable.h"
#include "UI/qt/ProductLogo.h"
#include "UI/qt/QtApplicationPort.h"
#include "UI/qt/QtMainQueuePoster.h"
#include "UI/qt/QtStringTables.h"
#include "UI/qt/QtUiClock.h"
#include "UI/qt/QtViewFactory.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Where the requests of later launches (and this launch's own) go once the
// user interface is loaded. For now they are only logged; the application
// delegate takes them over.
void handleInstanceMessage(const ko::InstanceMessage& message) {
    ko::PlatformLog::info("zantoko",
                          std::string("instance request: ") + ko::InstanceMessage::verbName(message.verb));
    if (ko::FirstShowMarker::isRequested()) {
        std::printf("zantoko: instance request verb=%s argument=%s\n",
                    ko::InstanceMessage::verbName(message.verb), message.argument.c_str());
        std::fflush(stdout);
    }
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
    auto commandLine = ko::InstanceCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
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
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setApplicationName(QStringLiteral("ZantoKo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zantoko"));

    std::optional<ko::FirstShowMarker> marker;
    if (ko::FirstShowMarker::isRequested()) {
        marker.emplace(mainStart);
        marker->setQtStart(qtBegin, qtEnd);
    }

    ko::QtMainQueuePoster::install();
    ko::SignalQuit signalQuit;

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
    ko::installUiPorts(std::move(ports));

    ko::loadUserInterface();
    // The hook for the application delegate: waiting requests go out now.
    instance->setHandler(handleInstanceMessage);
    if (marker) marker->setOwnStartEnd(Clock::now());

    const int status = QApplication::exec();

    instance.reset();
    ko::clearUserInterface();
    ko::installUiPorts({});
    ko::QtMainQueuePoster::uninstall();
    return status;
}
