// The context-menu controller: items hidden unless shown, the owner's block
// offered every item (submenu items after their parent), clicks routed with
// the data of the row the menu opened for, and the operation block's say.
#include "UI/logic/list/MenuController.h"

#include <gtest/gtest.h>

namespace {

struct MenuControllerTestData : ko::TableItem {};

class MenuControllerTestMenu : public ko::MenuController {
public:
    std::vector<std::string> defaults;

protected:
    std::shared_ptr<ko::ContextMenuModel> buildMenu() override {
        auto menu = std::make_shared<ko::ContextMenuModel>();
        menu->addMenuItem("One", nullptr, 1);
        auto two = menu->addMenuItem("Two", nullptr, 2);
        two->submenu = std::make_shared<ko::ContextMenuModel>();
        two->submenu->addMenuItem("Two A", nullptr, 4);
        two->submenu->addMenuItem("Two B", nullptr, 5);
        menu->addMenuItem("Three", nullptr, 3);
        return menu;
    }
    void defaultMenuItemOperation(ko::ContextMenuItem& item, const ko::TableItemRef&) override {
        defaults.push_back(item.title);
    }
};

struct MenuControllerTestDelegate : ko::IMenuControllerDelegate {
    ko::TableItemRef getClickedItem() override { return clicked; }
    ko::TableItemRef clicked;
};

std::vector<std::string> menuControllerTestShown(
    const std::vector<std::shared_ptr<ko::ContextMenuItem>>& items) {
    std::vector<std::string> shown;
    for (const auto& item : items) {
        if (!item->hidden) shown.push_back(item->title);
        if (item->submenu)
            for (const auto& t : menuControllerTestShown(item->submenu->items)) shown.push_back(t);
    }
    return shown;
}

TEST(MenuControllerTest, EveryItemIsHiddenWithoutAProcessBlock) {
    auto controller = ko::MenuController::create<MenuControllerTestMenu>();
    ASSERT_EQ(controller->allMenuItems().size(), 3u);
    controller->menuNeedsUpdate();
    EXPECT_TRUE(menuControllerTestShown(controller->allMenuItems()).empty());
}

TEST(MenuControllerTest, TheProcessBlockSeesSubmenuItemsAfterTheirParentAndShowsEvenTags) {
    auto controller = ko::MenuController::create<MenuControllerTestMenu>();
    auto delegate = std::make_shared<MenuControllerTestDelegate>();
    delegate->clicked = std::make_shared<MenuControllerTestData>();
    controller->setDelegate(delegate);
    std::vector<std::int64_t> offered;
    ko::TableItemRef seenData;
    controller->setMenuItemProcessBlock([&](ko::ContextMenuItem& item, const ko::TableItemRef& data) {
        offered.push_back(item.tag);
        seenData = data;
        item.hidden = item.tag % 2 != 0;
    });
    controller->menuNeedsUpdate();
    EXPECT_EQ(offered, (std::vector<std::int64_t>{1, 2, 4, 5, 3}));
    EXPECT_EQ(seenData, delegate->clicked);
    EXPECT_EQ(controller->currentData(), delegate->clicked);
    EXPECT_EQ(menuControllerTestShown(controller->allMenuItems()),
              (std::vector<std::string>{"Two", "Two A"}));
}

TEST(MenuControllerTest, AClickWithoutCurrentDataCallsNothing) {
    for (bool withDelegate : {false, true}) {
        SCOPED_TRACE(withDelegate ? "the delegate gives no item" : "no delegate");
        auto controller = ko::MenuController::create<MenuControllerTestMenu>();
        auto delegate = std::make_shared<MenuControllerTestDelegate>();
        if (withDelegate) controller->setDelegate(delegate);
        int blockCalls = 0;
        controller->setMenuItemOperationBlock([&](ko::ContextMenuItem&, const ko::TableItemRef&) {
            ++blockCalls;
            return false;
        });
        controller->menuNeedsUpdate();
        controller->allMenuItems()[0]->click();
        EXPECT_EQ(blockCalls, 0);
        EXPECT_TRUE(controller->defaults.empty());
    }
}

TEST(MenuControllerTest, TheOperationBlockDecidesWhetherTheDefaultOperationRuns) {
    struct Case {
        bool handled;
        std::vector<std::string> defaults;
    };
    for (const Case& c : {Case{false, {"Two B"}}, Case{true, {}}}) {
        SCOPED_TRACE(c.handled);
        auto controller = ko::MenuController::create<MenuControllerTestMenu>();
        auto delegate = std::make_shared<MenuControllerTestDelegate>();
        delegate->clicked = std::make_shared<MenuControllerTestData>();
        controller->setDelegate(delegate);
        std::vector<std::pair<std::string, ko::TableItemRef>> seen;
        controller->setMenuItemOperationBlock([&](ko::ContextMenuItem& item, const ko::TableItemRef& data) {
            seen.push_back({item.title, data});
            return c.handled;
        });
        controller->menuNeedsUpdate();
        delegate->clicked = nullptr;  // the data of the opening is what a later click uses
        controller->allMenuItems()[1]->submenu->items[1]->click();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, "Two B");
        EXPECT_EQ(seen[0].second, controller->currentData());
        EXPECT_EQ(controller->defaults, c.defaults);
    }
}

TEST(MenuControllerTest, AnItemAddedLaterIsRoutedOnceBound) {
    auto controller = ko::MenuController::create<MenuControllerTestMenu>();
    controller->setCurrentData(std::make_shared<MenuControllerTestData>());
    auto late = controller->menu()->addMenuItem("Late", nullptr, 9);
    EXPECT_EQ(late->keyEquivalent, "");
    late->click();
    EXPECT_TRUE(controller->defaults.empty());
    controller->bindMenuItemOperation(late);
    late->click();
    EXPECT_EQ(controller->defaults, std::vector<std::string>{"Late"});
}

}  // namespace
