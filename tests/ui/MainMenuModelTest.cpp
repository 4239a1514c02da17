// The main menu model: positions and tags the coordinator relies on, the
// automatic enabling of a menu's items, and change notices for the renderer.
#include "UI/logic/MainMenuModel.h"

#include <gtest/gtest.h>

namespace {

using ko::MainMenuModel;

TEST(MainMenuModelTest, StandardMenusCarryTheTagsCodeReliesOnWithTheServerResetHidden) {
    MainMenuModel model;
    ASSERT_EQ(model.menuCount(), 5u);
    for (const int tag : {2, 3, 4})
        EXPECT_NE(model.item(MainMenuModel::kApplicationMenu, tag), nullptr) << tag;
    ASSERT_NE(model.item(MainMenuModel::kHelpMenu, 1), nullptr);
    EXPECT_TRUE(model.item(MainMenuModel::kApplicationMenu, 4)->hidden);
    EXPECT_FALSE(model.isEffectivelyEnabled(MainMenuModel::kApplicationMenu, 4));
    EXPECT_EQ(model.item(MainMenuModel::kApplicationMenu, 99), nullptr);
    EXPECT_EQ(model.item(7, 1), nullptr);
    EXPECT_TRUE(model.menu(7).items.empty());
}

TEST(MainMenuModelTest, AnItemsOwnFlagHoldsOnlyWhileItsMenuDoesNotEnableItemsItself) {
    MainMenuModel model;
    const auto app = MainMenuModel::kApplicationMenu;
    ASSERT_TRUE(model.setItemEnabled(app, 2, false));
    EXPECT_TRUE(model.isEffectivelyEnabled(app, 2)) << "automatic enabling wins";
    ASSERT_TRUE(model.setAutoenablesItems(app, false));
    EXPECT_FALSE(model.isEffectivelyEnabled(app, 2));
    ASSERT_TRUE(model.setItemEnabled(app, 2, true));
    EXPECT_TRUE(model.isEffectivelyEnabled(app, 2));
}

TEST(MainMenuModelTest, ObserversHearEachRealChangeOnlyAndMissingItemsChangeNothing) {
    MainMenuModel model;
    int notices = 0;
    const int id = model.addObserver([&] { ++notices; });
    EXPECT_TRUE(model.setItemHidden(0, 4, false));
    EXPECT_TRUE(model.setItemHidden(0, 4, false));  // no change
    EXPECT_FALSE(model.setItemEnabled(0, 42, false));
    EXPECT_FALSE(model.setAutoenablesItems(9, false));
    EXPECT_EQ(notices, 1);
    model.removeObserver(id);
    EXPECT_TRUE(model.setItemHidden(0, 4, true));
    EXPECT_EQ(notices, 1);
}

}  // namespace
