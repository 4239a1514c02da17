// The list adapters against a fake table view: main-thread hops in call order
// from worker threads, selection with and without the mouse-down mark, single
// row reloads, list replacement, removal, and the button adapter.
#include "ui/list/FakeTableView.h"

#include "UI/logic/list/ButtonAdapter.h"
#include "UI/logic/list/SimpleTableAdapter.h"
#include "UI/ports/MainThread.h"
#include "UI/ports/UiPorts.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// An item with an id: equal ids are the same item for the owner's identity test.
struct TableAdapterTestItem : ko::TableItem {
    TableAdapterTestItem(int id, std::string text) : id(id), text(std::move(text)) {}
    int id;
    std::string text;
};

ko::TableItemRef tableAdapterTestItem(int id, std::string text = "") {
    return std::make_shared<TableAdapterTestItem>(id, std::move(text));
}

int tableAdapterTestId(const ko::TableItemRef& item) {
    auto* it = dynamic_cast<TableAdapterTestItem*>(item.get());
    return it ? it->id : -1;
}

bool tableAdapterTestLogged(const kotest::LogCapture& log, const std::string& text, int level) {
    for (const auto& line : log.lines())
        if (line.message.find(text) != std::string::npos && line.level == level) return true;
    return false;
}

struct TableAdapterWorld {
    TableAdapterWorld() {
        ko::MainQueue::adoptCurrentThreadAsMain();
        table = std::make_shared<uitest::FakeTableView>();
        adapter = std::make_shared<ko::SimpleTableAdapter>();
        adapter->setRowIdentifier("row");
        adapter->setRowHeight(70);
        adapter->setItemComparasionBlock([](const ko::TableItemRef& a, const ko::TableItemRef& b) {
            return tableAdapterTestId(a) == tableAdapterTestId(b);
        });
        adapter->setItemSelectionBlock(
            [this](const ko::TableItemRef& item) { selections.push_back(tableAdapterTestId(item)); });
        adapter->setItemDoubleClickBlock(
            [this](const ko::TableItemRef& item) { doubleClicks.push_back(tableAdapterTestId(item)); });
        adapter->setCellViewRefreshBlock([this](ko::ICellView* view, const ko::TableItemRef& item, bool sel) {
            fills.push_back({view ? view->identifier() : "", tableAdapterTestId(item), sel});
        });
        adapter->bindTableView(table);
        items = {tableAdapterTestItem(1, "a"), tableAdapterTestItem(2, "b"), tableAdapterTestItem(3, "c")};
        adapter->updateList(items, true);
        table->clearRecords();
        fills.clear();
    }
    static void pump() {
        ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    struct Fill {
        std::string identifier;
        int id;
        bool selected;
    };
    std::shared_ptr<uitest::FakeTableView> table;
    std::shared_ptr<ko::SimpleTableAdapter> adapter;
    ko::TableItemList items;
    std::vector<int> selections;
    std::vector<int> doubleClicks;
    std::vector<Fill> fills;
    kotest::LogCapture log;
};

struct TableAdapterCase {
    const char* name;
    void (*run)(TableAdapterWorld& w);
};

const TableAdapterCase kTableAdapterCases[] = {
    {"a selection without the mouse-down mark is refused with a warning; a click selects and clears it",
     [](TableAdapterWorld& w) {
         w.adapter->setSelectRowCheckMouseDown(true);
         EXPECT_FALSE(w.table->askSelect(1));
         EXPECT_TRUE(tableAdapterTestLogged(w.log, "no mousedown event, don't select row", 2));
         EXPECT_TRUE(w.selections.empty());
         EXPECT_TRUE(w.table->click(1));
         EXPECT_FALSE(w.table->mark);
         EXPECT_EQ(w.selections, std::vector<int>{2});
         EXPECT_FALSE(w.table->askSelect(2)) << "the mark is spent after one selection";
         EXPECT_EQ(w.selections, std::vector<int>{2});
     }},
    {"clicking a second row redraws the first unselected and calls the block once",
     [](TableAdapterWorld& w) {
         ASSERT_TRUE(w.table->click(0));
         w.table->clearRecords();
         w.fills.clear();
         w.selections.clear();
         ASSERT_TRUE(w.table->click(2));
         EXPECT_EQ(w.selections, std::vector<int>{3});
         EXPECT_EQ(w.table->reloadedRows, (std::vector<std::int64_t>{0, 2}));
         ASSERT_EQ(w.fills.size(), 2u);
         EXPECT_EQ(w.fills[0].id, 1);
         EXPECT_FALSE(w.fills[0].selected);
         EXPECT_EQ(w.fills[1].id, 3);
         EXPECT_TRUE(w.fills[1].selected);
         EXPECT_EQ(w.fills[1].identifier, "row");
         EXPECT_EQ(w.table->fullReloads, 0);
     }},
    {"updateItem with an equal-id object replaces the entry and reloads its row only",
     [](TableAdapterWorld& w) {
         auto fresh = tableAdapterTestItem(2, "b2");
         EXPECT_FALSE(w.adapter->updateItem(fresh));
         EXPECT_EQ(w.adapter->list()[1], fresh);
         EXPECT_EQ(w.table->reloadedRows, std::vector<std::int64_t>{1});
         EXPECT_EQ(w.table->fullReloads, 0);
         EXPECT_TRUE(tableAdapterTestLogged(w.log, "updateitem changed", 1));
     }},
    {"updateItem with the same object only reloads its row",
     [](TableAdapterWorld& w) {
         w.adapter->updateItem(w.items[2]);
         EXPECT_EQ(w.adapter->list(), w.items);
         EXPECT_EQ(w.table->reloadedRows, std::vector<std::int64_t>{2});
         EXPECT_FALSE(tableAdapterTestLogged(w.log, "updateitem changed", 1));
     }},
    {"updateItem of an item not in the list reloads nothing",
     [](TableAdapterWorld& w) {
         w.adapter->updateItem(tableAdapterTestItem(9));
         w.adapter->updateItem(nullptr);
         EXPECT_TRUE(w.table->reloadedRows.empty());
         EXPECT_EQ(w.adapter->list(), w.items);
     }},
    {"an equal updateList does not reload; the force flag always does; a changed list does",
     [](TableAdapterWorld& w) {
         w.adapter->updateList(w.items, false);
         EXPECT_EQ(w.table->fullReloads, 0);
         w.adapter->updateList(w.items, true);
         EXPECT_EQ(w.table->fullReloads, 1);
         auto shorter = w.items;
         shorter.pop_back();
         w.adapter->updateList(shorter, false);
         EXPECT_EQ(w.table->fullReloads, 2);
         EXPECT_EQ(w.table->rows, 2);
         auto swapped = shorter;
         swapped[0] = tableAdapterTestItem(1, "a");  // equal id, but another object
         w.adapter->updateList(swapped, false);
         EXPECT_EQ(w.table->fullReloads, 3);
         EXPECT_EQ(w.adapter->list(), swapped);
     }},
    {"removeItem takes the row away and the view's count follows",
     [](TableAdapterWorld& w) {
         w.table->reloadData();
         w.table->clearRecords();
         w.adapter->removeItem(tableAdapterTestItem(2));
         EXPECT_EQ(w.adapter->list().size(), 2u);
         EXPECT_EQ(w.table->removedRows, std::vector<std::int64_t>{1});
         EXPECT_EQ(w.table->rows, 2);
         EXPECT_EQ(w.table->fullReloads, 0);
         w.adapter->removeItem(tableAdapterTestItem(7));
         EXPECT_EQ(w.table->removedRows.size(), 1u);
     }},
    {"a selection of a row past the end of the list is refused without failing",
     [](TableAdapterWorld& w) {
         EXPECT_FALSE(w.table->click(3));
         EXPECT_FALSE(w.table->click(-1));
         EXPECT_TRUE(w.selections.empty());
         EXPECT_EQ(w.adapter->selectedItem(), nullptr);
     }},
    {"reset empties the list and the selection without reloading",
     [](TableAdapterWorld& w) {
         ASSERT_TRUE(w.table->click(0));
         w.table->clearRecords();
         w.adapter->reset();
         EXPECT_TRUE(w.adapter->list().empty());
         EXPECT_EQ(w.adapter->selectedItem(), nullptr);
         EXPECT_EQ(w.adapter->lastSelectedItem(), nullptr);
         EXPECT_EQ(w.table->fullReloads, 0);
         EXPECT_EQ(w.table->rows, 3) << "the view keeps the old rows until its owner reloads";
     }},
    {"resetSelect redraws the formerly selected row and deselects the view",
     [](TableAdapterWorld& w) {
         ASSERT_TRUE(w.table->click(1));
         w.table->clearRecords();
         w.adapter->resetSelect();
         EXPECT_EQ(w.table->reloadedRows, std::vector<std::int64_t>{1});
         EXPECT_EQ(w.table->deselectAlls, 1);
         EXPECT_EQ(w.table->selected, ko::ITableView::kNoRow);
         EXPECT_EQ(w.adapter->selectedItem(), nullptr);
     }},
    {"a double click below the rows reports the current selection, none without one",
     [](TableAdapterWorld& w) {
         w.table->doubleClick(ko::ITableView::kNoRow);
         ASSERT_EQ(w.doubleClicks, std::vector<int>{-1});
         ASSERT_TRUE(w.table->click(2));
         w.table->doubleClick(ko::ITableView::kNoRow);
         EXPECT_EQ(w.doubleClicks, (std::vector<int>{-1, 3}));
     }},
    {"Return with no selection does nothing; with one it acts as a double click",
     [](TableAdapterWorld& w) {
         w.table->pressReturn();
         EXPECT_TRUE(w.doubleClicks.empty());
         ASSERT_TRUE(w.table->click(0));
         w.table->pressReturn();
         EXPECT_EQ(w.doubleClicks, std::vector<int>{1});
     }},
    {"updateSelectedItem redraws the old and the new selected rows without selecting in the view",
     [](TableAdapterWorld& w) {
         w.adapter->updateSelectedItem(w.items[0]);
         w.adapter->updateSelectedItem(w.items[2]);
         EXPECT_EQ(w.table->reloadedRows, (std::vector<std::int64_t>{0, 2, 0}));
         EXPECT_EQ(w.adapter->selectedItem(), w.items[2]);
         EXPECT_EQ(w.table->selected, ko::ITableView::kNoRow);
     }},
    {"a cell past the end of the list is filled with no item and a warning",
     [](TableAdapterWorld& w) {
         ASSERT_NE(w.adapter->viewForTableRow(5), nullptr);
         ASSERT_EQ(w.fills.size(), 1u);
         EXPECT_EQ(w.fills[0].id, -1);
         EXPECT_TRUE(tableAdapterTestLogged(w.log, "Table row exceeds list item count.", 2));
     }},
    {"a replaced list loses the previous selection's row with a warning",
     [](TableAdapterWorld& w) {
         ASSERT_TRUE(w.table->click(0));
         ASSERT_TRUE(w.table->click(1));
         w.adapter->updateList({tableAdapterTestItem(1), tableAdapterTestItem(2)}, true);
         EXPECT_EQ(w.adapter->lastRowOfSelected(), ko::BaseTableAdapter::kNotFound);
         EXPECT_TRUE(tableAdapterTestLogged(w.log, "找不到lastSelectedItem", 2));
     }},
    {"an operation from a control inside a row reaches the block with the row's item",
     [](TableAdapterWorld& w) {
         int control = 0;
         w.table->viewRows.push_back({&control, 1});
         std::vector<std::pair<int, std::int64_t>> ops;
         w.adapter->setItemOperationBlock([&](const ko::TableItemRef& item, std::int64_t tag) {
             ops.push_back({tableAdapterTestId(item), tag});
         });
         w.adapter->itemOperationForView(&control, 42);
         w.adapter->itemOperationForView(&ops, 43);  // not inside any row
         EXPECT_EQ(ops, (std::vector<std::pair<int, std::int64_t>>{{2, 42}}));
     }},
    {"the clicked item is the item of the clicked row, none off the rows",
     [](TableAdapterWorld& w) {
         w.table->clicked = 2;
         EXPECT_EQ(w.adapter->getClickedItem(), w.items[2]);
         w.table->clicked = ko::ITableView::kNoRow;
         EXPECT_EQ(w.adapter->getClickedItem(), nullptr);
     }},
};

TEST(TableAdapterTest, BehavesPerCase) {
    for (const TableAdapterCase& c : kTableAdapterCases) {
        SCOPED_TRACE(c.name);
        TableAdapterWorld world;
        c.run(world);
    }
}

TEST(TableAdapterTest, CallsFromWorkerThreadsApplyOnTheMainThreadInCallOrder) {
    TableAdapterWorld w;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            ko::TableItemList list;
            for (int k = 0; k <= i; ++k) list.push_back(tableAdapterTestItem(k));
            w.adapter->updateList(list, false);
        }
        w.adapter->removeItem(tableAdapterTestItem(0));
        w.adapter->updateItem(tableAdapterTestItem(1, "last"));
    });
    worker.join();
    EXPECT_EQ(w.adapter->list().size(), 3u) << "nothing runs before the main thread pumps";
    TableAdapterWorld::pump();
    ASSERT_EQ(w.adapter->list().size(), 49u);
    EXPECT_EQ(tableAdapterTestId(w.adapter->list()[0]), 1);
    EXPECT_EQ(static_cast<TableAdapterTestItem&>(*w.adapter->list()[0]).text, "last");
    EXPECT_EQ(w.table->fullReloads, 50);
}

TEST(TableAdapterTest, QueuedWorkOfADestroyedAdapterDoesNothing) {
    TableAdapterWorld w;
    std::weak_ptr<ko::SimpleTableAdapter> weak = w.adapter;
    std::thread worker([&] {
        w.adapter->updateList({tableAdapterTestItem(5)}, true);
        w.adapter->resetSelect();
    });
    worker.join();
    w.adapter.reset();
    ASSERT_TRUE(weak.expired());
    TableAdapterWorld::pump();
    EXPECT_EQ(w.table->fullReloads, 0);
    EXPECT_EQ(w.table->deselectAlls, 0);
}

TEST(TableAdapterTest, TheCellSeesWhetherThePointerIsOverItsRow) {
    struct HoverAdapter : ko::SimpleTableAdapter {
        void refreshCellView(ko::ICellView*, const ko::TableItemRef&, bool, bool isMouseOn) override {
            mouseOn.push_back(isMouseOn);
        }
        std::vector<bool> mouseOn;
    };
    ko::MainQueue::adoptCurrentThreadAsMain();
    auto table = std::make_shared<uitest::FakeTableView>();
    auto adapter = std::make_shared<HoverAdapter>();
    adapter->bindTableView(table);
    adapter->updateList({tableAdapterTestItem(1), tableAdapterTestItem(2)}, true);
    table->pointer = {5, 15};  // over row 1 of the fake's 10-point rows
    adapter->viewForTableRow(0);
    adapter->viewForTableRow(1);
    EXPECT_EQ(adapter->mouseOn, (std::vector<bool>{false, true}));
}

TEST(TableAdapterTest, ButtonAdapterCallsItsBlockOnClickAndNothingAfterItIsGone) {
    struct FakeButton : ko::IButtonView {
        void setAction(std::function<void()> a) override { action = std::move(a); }
        std::function<void()> action;
    };
    auto button = std::make_shared<FakeButton>();
    auto adapter = std::make_shared<ko::ButtonAdapter>();
    adapter->bindButton(button);
    button->action();  // no block yet: nothing happens
    int clicks = 0;
    adapter->setBtnClickBlock([&] { ++clicks; });
    button->action();
    EXPECT_EQ(clicks, 1);
    adapter.reset();
    button->action();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
