// The menu bar drawn from the main menu model: titles from the string tables,
// positions and tags as in the model, hidden and enabled flags and automatic
// enabling followed on every change, chosen items handed to the action table.
#include "UI/logic/MainMenuModel.h"
#include "UI/logic/strings/LocalizedStrings.h"
#include "UI/qt/MainMenuBar.h"
#include "UI/qt/MenuActionTable.h"
#include "UI/qt/QtStringTables.h"
#include "uiqt/support/GoldenImage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

namespace {

struct MenuBarFixture {
    std::shared_ptr<ko::MainMenuModel> model = std::make_shared<ko::MainMenuModel>();
    std::shared_ptr<ko::MenuActionTable> actions = std::make_shared<ko::MenuActionTable>();
    std::vector<std::string> performed;
    std::unique_ptr<QMenuBar> bar = std::make_unique<QMenuBar>();
    ko::MainMenuBar* renderer = nullptr;

    explicit MenuBarFixture(const std::string& language = "en") {
        auto strings = std::make_shared<ko::LocalizedStrings>(
            ko::LocalizedStrings::load(&ko::QtStringTables::read, language));
        for (std::size_t m = 0; m < model->menuCount(); ++m)
            for (const auto& item : model->menu(m).items)
                if (!item.action.empty())
                    actions->set(item.action, [this, word = item.action] { performed.push_back(word); });
        renderer = new ko::MainMenuBar(bar.get(), model, strings, actions);
    }
};

}  // namespace

TEST(MainMenuBarTest, MenusAndItemsKeepTheModelsPositionsTagsAndTitles) {
    MenuBarFixture f;
    const QList<QAction*> top = f.bar->actions();
    ASSERT_EQ(top.size(), 5);
    const std::vector<QString> titles{"&ZantoKo", "&Edit", "&View", "&Window", "&Help"};
    for (int m = 0; m < 5; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(top[m]->text(), titles[m]);
        QMenu* menu = top[m]->menu();
        ASSERT_EQ(menu, f.renderer->menu(m));
        const auto& items = f.model->menu(m).items;
        ASSERT_EQ(menu->actions().size(), static_cast<int>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            QAction* action = menu->actions()[static_cast<int>(i)];
            EXPECT_EQ(action->isSeparator(), items[i].isSeparator());
            if (!items[i].isSeparator()) {
                EXPECT_EQ(action->data().toInt(), items[i].tag);
            }
        }
    }
    // "%@" in a title is the product's name; shortcuts come from the model.
    const QList<QAction*> app = f.renderer->menu(0)->actions();
    EXPECT_EQ(app.back()->text(), QStringLiteral("&Quit ZantoKo"));
    EXPECT_EQ(app.back()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(f.renderer->action(0, 2)->text(), QStringLiteral("&Preferences…"));
    EXPECT_EQ(f.renderer->action(4, 1)->text(), QStringLiteral("Send &Feedback…"));
    EXPECT_EQ(f.renderer->action(4, 99), nullptr);
    EXPECT_EQ(f.renderer->menu(5), nullptr);
}

TEST(MainMenuBarTest, TitlesFollowTheChosenLanguage) {
    MenuBarFixture f("zh-Hans");
    EXPECT_EQ(f.bar->actions()[1]->text(), QStringLiteral("编辑(&E)"));
    EXPECT_EQ(f.renderer->menu(0)->actions().back()->text(), QStringLiteral("退出 ZantoKo(&Q)"));
}

TEST(MainMenuBarTest, FlagsAreReflectedAfterEveryModelChange) {
    MenuBarFixture f;
    QAction* reset = f.renderer->action(0, 4);
    QAction* preferences = f.renderer->action(0, 2);
    QAction* feedback = f.renderer->action(4, 1);
    ASSERT_TRUE(reset && preferences && feedback);
    EXPECT_FALSE(reset->isVisible());  // the manual server setting's reset starts hidden
    EXPECT_TRUE(preferences->isEnabled());

    struct Step {
        const char* what;
        std::function<void(ko::MainMenuModel&)> change;
        bool resetVisible, preferencesEnabled, feedbackEnabled;
    };
    const std::vector<Step> steps{
        {"un-hide tag 4", [](ko::MainMenuModel& m) { m.setItemHidden(0, 4, false); }, true, true, true},
        {"own flag off, automatic enabling still on",
         [](ko::MainMenuModel& m) { m.setItemEnabled(0, 2, false); }, true, true, true},
        {"automatic enabling off: the own flag holds",
         [](ko::MainMenuModel& m) { m.setAutoenablesItems(0, false); }, true, false, true},
        {"the help menu too",
         [](ko::MainMenuModel& m) {
             m.setItemEnabled(4, 1, false);
             m.setAutoenablesItems(4, false);
         },
         true, false, false},
        {"back on",
         [](ko::MainMenuModel& m) {
             m.setAutoenablesItems(0, true);
             m.setAutoenablesItems(4, true);
         },
         true, true, true},
        {"hidden again", [](ko::MainMenuModel& m) { m.setItemHidden(0, 4, true); }, false, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*f.model);
        EXPECT_EQ(reset->isVisible(), step.resetVisible);
        EXPECT_EQ(preferences->isEnabled(), step.preferencesEnabled);
        EXPECT_EQ(feedback->isEnabled(), step.feedbackEnabled);
        for (std::size_t m = 0; m < f.model->menuCount(); ++m)
            for (const auto& item : f.model->menu(m).items)
                if (!item.isSeparator() && item.tag != 0) {
                    EXPECT_EQ(f.renderer->action(m, item.tag)->isEnabled(),
                              f.model->isEffectivelyEnabled(m, item.tag))
                        << "menu " << m << " tag " << item.tag;
                }
    }
}

TEST(MainMenuBarTest, ChoosingAnItemHandsItsWordToTheActionTable) {
    MenuBarFixture f;
    f.renderer->action(0, 2)->trigger();
    f.renderer->action(4, 1)->trigger();
    f.renderer->menu(1)->actions()[3]->trigger();  // Cut
    EXPECT_EQ(f.performed, (std::vector<std::string>{"updatePreference", "feedBackCenter", "cut"}));
}

TEST(MainMenuBarTest, ModelOutlivingTheMenuBarIsSafe) {
    MenuBarFixture f;
    f.bar.reset();  // the renderer goes with its menu bar and stops observing
    EXPECT_TRUE(f.model->setItemHidden(0, 4, false));
    EXPECT_TRUE(f.model->setAutoenablesItems(0, false));
}

TEST(MainMenuBarTest, ApplicationMenuMatchesItsGoldenWithHiddenAndDisabledItems) {
    // As after start-up: the reset item hidden, the items that need a
    // signed-in user disabled with automatic enabling off.
    MenuBarFixture f;
    f.model->setItemEnabled(0, 2, false);
    f.model->setItemEnabled(0, 3, false);
    f.model->setAutoenablesItems(0, false);
    QMenu* menu = f.renderer->menu(0);
    menu->adjustSize();
    EXPECT_TRUE(kotest::matchesGolden(menu->grab().toImage(), "application-menu"));
}
