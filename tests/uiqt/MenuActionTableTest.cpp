// The menu's action table: unknown words, the edit words sent to the focused
// text field, and Quit ending the event loop with status 0.
#include "UI/qt/MenuActionTable.h"
#include "UI/qt/QtApplicationPort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <memory>

TEST(MenuActionTableTest, WordWithoutHandlerIsRefusedAndLaterHandlersReplaceEarlier) {
    ko::MenuActionTable table;
    EXPECT_FALSE(table.perform("updatePreference"));
    int first = 0, second = 0;
    table.set("updatePreference", [&first] { ++first; });
    table.set("updatePreference", [&second] { ++second; });
    EXPECT_TRUE(table.perform("updatePreference"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    table.set("empty", nullptr);
    EXPECT_FALSE(table.perform("empty"));
}

TEST(MenuActionTableTest, EditWordsReachTheFocusedTextField) {
    const auto table = ko::MenuActionTable::standard(nullptr);
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setText(QStringLiteral("hello"));
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);

    EXPECT_TRUE(table.perform("selectAll"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
    EXPECT_TRUE(table.perform("cut"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(table.perform("undo"));
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
    // A focused widget without the slot is left alone.
    field->clearFocus();
    window.setFocus();
    EXPECT_TRUE(table.perform("paste"));
}

TEST(MenuActionTableTest, QuitEndsTheEventLoopWithStatusZero) {
    const auto table = ko::MenuActionTable::standard(std::make_shared<ko::QtApplicationPort>());
    QTimer::singleShot(0, [&table] { table.perform("terminate"); });
    QTimer guard;  // only if Quit did nothing
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);
}
