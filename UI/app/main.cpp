// zantoko: the desktop client. Brings up Qt, lends the toolkit-free user
// interface its ports (windows, the application, string tables, the GUI
// thread's clock, the main menu), loads the user interface and runs the event
// loop until the user quits (the menu's Quit, closing the last window, SIGTERM
// or SIGINT), then clears the user interface and exits 0.
#include "FirstShowMarker.h"
#include "SignalQuit.h"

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

#include <memory>
#include <optional>

int main(int argc, char** argv) {
    using Clock = ko::FirstShowMarker::Clock;
    const auto mainStart = Clock::now();

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const auto qtBegin = Clock::now();
    QApplication app(argc, argv);
    const auto qtEnd = Clock::now();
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
    if (marker) marker->setOwnStartEnd(Clock::now());

    const int status = QApplication::exec();

    ko::clearUserInterface();
    ko::installUiPorts({});
    ko::QtMainQueuePoster::uninstall();
    return status;
}
