// The main window's Qt side: its look in the light and the dark palette and at
// a device pixel ratio of 2 (golden screenshots, menu bar included), keyboard
// focus on the placeholder, the window operations the coordinator uses, and
// the factory's answers by controller name.
#include "uiqt/support/GoldenImage.h"
#include "uiqt/support/OffscreenQt.h"

#include "UI/logic/MainMenuModel.h"
#include "UI/qt/LoginPlaceholderView.h"
#include "UI/qt/MenuActionTable.h"
#include "UI/qt/QtStringTables.h"
#include "UI/qt/QtViewFactory.h"
#include "UI/qt/V2ChatWindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>

#include <memory>

namespace {

std::shared_ptr<ko::V2ChatWindowView> makeMainWindow() {
    auto strings =
        std::make_shared<ko::LocalizedStrings>(ko::LocalizedStrings::load(&ko::QtStringTables::read, "en"));
    ko::QtViewFactory factory(std::make_shared<ko::MainMenuModel>(), strings,
                              std::make_shared<ko::MenuActionTable>());
    auto view =
        std::dynamic_pointer_cast<ko::V2ChatWindowView>(factory.makeWindowView("V2ChatWindowController"));
    if (view) view->showLoginPlaceholder("ZantoKo");
    return view;
}

int pixelsOfColour(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) ++count;
    return count;
}

struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

}  // namespace

TEST(V2ChatWindowViewTest, PlaceholderWindowMatchesItsGoldenInBothPalettes) {
    for (const PaletteCase& c : {PaletteCase{"main-window-light", &kotest::lightTestPalette},
                                 PaletteCase{"main-window-dark", &kotest::darkTestPalette}}) {
        SCOPED_TRACE(c.name);
        auto view = makeMainWindow();
        ASSERT_TRUE(view);
        view->window()->setPalette(c.palette());
        view->setFrame({0, 0, 880, 600});
        view->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(kotest::matchesGolden(view->window()->grab().toImage(), c.name));
    }
}

TEST(V2ChatWindowViewTest, BackgroundNameAndLogoAreDrawnFromThePalettesRoles) {
    // A colour fixed in code instead of a role shows up as pixels of the one
    // palette's colour in the other palette's screenshot.
    for (const PaletteCase& c :
         {PaletteCase{"light", &kotest::lightTestPalette}, PaletteCase{"dark", &kotest::darkTestPalette}}) {
        SCOPED_TRACE(c.name);
        const QPalette palette = c.palette();
        const QPalette other =
            c.palette == &kotest::lightTestPalette ? kotest::darkTestPalette() : kotest::lightTestPalette();
        auto view = makeMainWindow();
        view->window()->setPalette(palette);
        view->setFrame({0, 0, 880, 600});
        const QImage image = view->loginPlaceholder()->grab().toImage();
        EXPECT_EQ(image.pixelColor(2, 2), palette.color(QPalette::Window));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Highlight}) {
            SCOPED_TRACE(role);
            // Anti-aliased edges may blend into the other colour now and then.
            const int own = pixelsOfColour(image, palette.color(role));
            EXPECT_GT(own, 40);
            EXPECT_LT(pixelsOfColour(image, other.color(role)) * 10, own);
        }
    }
}

TEST(V2ChatWindowViewTest, PlaceholderIsSharpAtDoubleDensity) {
    ko::LoginPlaceholderView view;
    view.setPalette(kotest::lightTestPalette());
    view.setProductName(QStringLiteral("ZantoKo"));
    view.resize(320, 240);
    QImage image(view.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    EXPECT_TRUE(kotest::matchesGolden(image, "login-placeholder@2x"));
}

TEST(V2ChatWindowViewTest, TabFocusShowsAFocusRingAndOtherFocusDoesNot) {
    auto view = makeMainWindow();
    view->setFrame({0, 0, 880, 600});
    view->showAndMakeKey();
    QApplication::setActiveWindow(view->window());
    QCoreApplication::processEvents();
    ko::LoginPlaceholderView* placeholder = view->loginPlaceholder();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(placeholder->accessibleName(), QStringLiteral("ZantoKo"));

    placeholder->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(placeholder->hasFocus());
    EXPECT_FALSE(placeholder->showsFocusRing());
    const QImage withoutRing = placeholder->grab().toImage();

    placeholder->clearFocus();
    placeholder->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(placeholder->showsFocusRing());
    EXPECT_NE(placeholder->grab().toImage(), withoutRing);
}

TEST(V2ChatWindowViewTest, WindowOperationsReachTheWidget) {
    auto view = makeMainWindow();
    int closedByUser = 0;
    view->setClosedHandler([&closedByUser] { ++closedByUser; });

    view->setFrame({40, 60, 700, 500});
    EXPECT_EQ(view->frame(), (ko::Rect{40, 60, 700, 500}));
    view->setTitle("Main");
    EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("Main"));

    ASSERT_TRUE(view->screenVisibleFrame());
    ASSERT_TRUE(view->screenFrame());
    view->center();
    const ko::Rect area = *view->screenVisibleFrame();
    const ko::Rect frame = view->frame();
    EXPECT_NEAR(frame.x + frame.width / 2, area.x + area.width / 2, 1);
    EXPECT_NEAR(frame.y + frame.height / 2, area.y + area.height / 2, 1);

    view->show();
    EXPECT_TRUE(view->isVisible());
    view->close();  // the coordinator hiding it is not the user closing it
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(closedByUser, 0);

    view->show();
    view->window()->close();  // as the title bar's close button does
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(closedByUser, 1);
}

TEST(V2ChatWindowViewTest, FactoryMakesOnlyTheWindowsThatExist) {
    ko::QtViewFactory factory(nullptr, nullptr, nullptr);
    auto main = factory.makeWindowView("V2ChatWindowController");
    ASSERT_TRUE(main);
    EXPECT_TRUE(std::dynamic_pointer_cast<ko::IV2ChatWindowView>(main));
    // Without a menu model the window has no menu entries at all.
    EXPECT_TRUE(
        std::static_pointer_cast<ko::V2ChatWindowView>(main)->window()->menuBar()->actions().isEmpty());
    for (const char* name : {"PreferenceWindowController", "", "v2chatwindowcontroller"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(factory.makeWindowView(name), nullptr);
    }
    EXPECT_NE(factory.makeWindowView("V2ChatWindowController"), main);  // a new window each time
}
