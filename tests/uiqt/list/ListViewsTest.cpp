// The recycling list view, its overlay scroller and the scroll areas,
// offscreen: only rows in view have cells and they are reused when scrolled;
// presses, double clicks and keys reach the adapter; the scroller fades on the
// manual clock, takes no width and stays while pointed at; the context menu
// opens for the clicked row; a screenshot with a hovered and a selected row.
#include "uiqt/support/OffscreenQt.h"

#include "UI/logic/list/MenuController.h"
#include "UI/logic/list/SimpleTableAdapter.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/list/ContextMenuPresenter.h"
#include "UI/qt/list/KoCustomScrollView.h"
#include "UI/qt/list/KoCustomScroller.h"
#include "UI/qt/list/KoCustomTableView.h"
#include "platform/ManualClock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;

struct ListViewsTestItem : ko::TableItem {
    explicit ListViewsTestItem(int id) : id(id) {}
    int id;
};

int listViewsTestId(const ko::TableItemRef& item) {
    auto* it = dynamic_cast<ListViewsTestItem*>(item.get());
    return it ? it->id : -1;
}

class ListViewsTestCell : public ko::KoTableCellView {
public:
    explicit ListViewsTestCell(const std::string& id) : ko::KoTableCellView(id) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        label = new QLabel(this);
        layout->addWidget(label);
        button = new QPushButton("…", this);
        button->setVisible(false);
    }
    QLabel* label;
    QPushButton* button;
};

void listViewsTestPump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Mixed heights: 24, 40 or 56 points.
double listViewsTestHeight(std::int64_t row) {
    return 24 + 16 * static_cast<double>(row % 3);
}

class ListViewsTestMixedAdapter : public ko::SimpleTableAdapter {
public:
    double heightOfRow(std::int64_t row) override { return listViewsTestHeight(row); }
};

class ListViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ko::ManualClock>();
        ko::UiPorts ports;
        ports.clock = clock;
        ko::installUiPorts(std::move(ports));
        table = std::make_unique<ko::KoCustomTableView>();
        table->registerCellFactory("row", [this](const std::string& id) {
            ++made;
            return new ListViewsTestCell(id);
        });
        adapter = std::make_shared<ListViewsTestMixedAdapter>();
        adapter->setRowIdentifier("row");
        adapter->setCellViewRefreshBlock([this](ko::ICellView* view, const ko::TableItemRef& item, bool sel) {
            auto* cell = static_cast<ListViewsTestCell*>(view);
            cell->label->setText(QString("Row %1").arg(listViewsTestId(item)));
            cell->label->setForegroundRole(sel ? QPalette::HighlightedText : QPalette::Text);
            ++fills;
        });
        adapter->setItemSelectionBlock(
            [this](const ko::TableItemRef& item) { selections.push_back(listViewsTestId(item)); });
        adapter->setItemDoubleClickBlock(
            [this](const ko::TableItemRef& item) { doubleClicks.push_back(listViewsTestId(item)); });
        adapter->bindTableView(table->asTableView().lock());
        table->resize(320, 400);
        table->show();
        listViewsTestPump();
    }
    void TearDown() override {
        table.reset();
        adapter.reset();
        ko::installUiPorts({});
    }
    void load(int count) {
        ko::TableItemList items;
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) items.push_back(std::make_shared<ListViewsTestItem>(i));
        adapter->updateList(std::move(items), true);
        listViewsTestPump();
    }
    // Rows whose extent meets the viewport.
    std::int64_t rowsInView() const {
        const int top = table->verticalScrollBar()->value();
        const int bottom = top + table->viewport()->height();
        std::int64_t n = 0;
        for (std::int64_t r = 0; r < table->numberOfRows(); ++r)
            if (table->rowTop(r) < bottom && table->rowTop(r) + table->rowHeight(r) > top) ++n;
        return n;
    }
    void press(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    void key(int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(table.get(), &event);
    }
    QPoint rowCentre(std::int64_t row) const {
        const int top = table->verticalScrollBar()->value();
        return {100, static_cast<int>(table->rowTop(row) + table->rowHeight(row) / 2) - top};
    }
    void advance(ko::Clock::Duration d) {
        clock->advance(d);
        listViewsTestPump();
    }

    std::shared_ptr<ko::ManualClock> clock;
    std::unique_ptr<ko::KoCustomTableView> table;
    std::shared_ptr<ListViewsTestMixedAdapter> adapter;
    int made = 0;
    int fills = 0;
    std::vector<int> selections;
    std::vector<int> doubleClicks;
};

TEST_F(ListViewsTest, TenThousandRowsMakeOnlyTheVisibleCellsAndReuseThemWhenScrolled) {
    load(10000);
    ASSERT_EQ(table->numberOfRows(), 10000);
    EXPECT_DOUBLE_EQ(table->rowTop(9999), 3333 * 120.0);  // prefix sums of 24, 40, 56, ...
    EXPECT_DOUBLE_EQ(table->rowTop(10), 3 * 120.0 + 24);
    const std::int64_t visible = rowsInView();
    EXPECT_LE(static_cast<std::int64_t>(table->liveCellCount()), visible + 2);
    EXPECT_LE(made, visible + 2);
    const int madeAtStart = made;
    QScrollBar* bar = table->verticalScrollBar();
    for (int page = 0; page < 50; ++page) {
        bar->setValue(bar->value() + table->viewport()->height());
        listViewsTestPump();
        ASSERT_LE(static_cast<std::int64_t>(table->liveCellCount()), rowsInView() + 2) << "page " << page;
    }
    bar->setValue(bar->maximum());
    listViewsTestPump();
    EXPECT_LE(made, madeAtStart + 3) << "scrolling reuses cells instead of making new ones";
    EXPECT_EQ(table->liveCellCount() + table->pooledCellCount("row"), static_cast<std::size_t>(made));
    auto* last = static_cast<ListViewsTestCell*>(table->cellForRow(9999));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->label->text(), "Row 9999");
    EXPECT_EQ(last->geometry().bottom() + 1, table->viewport()->height());
    EXPECT_EQ(table->rowAtPoint({0, table->rowTop(5000) + 1}), 5000);
    EXPECT_EQ(table->rowAtPoint({0, -1}), ko::ITableView::kNoRow);
    EXPECT_EQ(table->rowAtPoint({0, table->rowTop(9999) + 56}), ko::ITableView::kNoRow);
}

TEST_F(ListViewsTest, APressOnACellSelectsItsRowOnceAndRedrawsThePreviousRow) {
    adapter->setSelectRowCheckMouseDown(true);
    load(20);
    auto* cell = static_cast<ListViewsTestCell*>(table->cellForRow(1));
    ASSERT_NE(cell, nullptr);
    press(cell, {20, 5});  // not accepted by the cell: reaches the view
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_EQ(selections, std::vector<int>{1});
    EXPECT_FALSE(table->hasMouseDownMark());
    EXPECT_EQ(cell->label->foregroundRole(), QPalette::HighlightedText);
    press(table->viewport(), rowCentre(3));
    EXPECT_EQ(table->selectedRow(), 3);
    EXPECT_EQ(selections, (std::vector<int>{1, 3}));
    EXPECT_EQ(cell->label->foregroundRole(), QPalette::Text) << "the first row redrew unselected";
    key(Qt::Key_Down);  // refused: no press caused it
    EXPECT_EQ(table->selectedRow(), 3);
}

TEST_F(ListViewsTest, KeysMoveTheSelectionAndReturnActsAsADoubleClick) {
    load(200);
    struct Step {
        int key;
        std::int64_t row;
    };
    const Step steps[] = {{Qt::Key_Down, 0},    {Qt::Key_Down, 1}, {Qt::Key_Up, 0},       {Qt::Key_End, 199},
                          {Qt::Key_PageUp, -2}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        key(s.key);
        if (s.row >= 0) {
            EXPECT_EQ(table->selectedRow(), s.row);
        }
        // The selected row is scrolled into view.
        const std::int64_t sel = table->selectedRow();
        const int top = table->verticalScrollBar()->value();
        EXPECT_GE(table->rowTop(sel), top);
        EXPECT_LE(table->rowTop(sel) + table->rowHeight(sel), top + table->viewport()->height());
    }
    EXPECT_GT(table->selectedRow(), 5);
    key(Qt::Key_Return);
    EXPECT_EQ(doubleClicks, std::vector<int>{static_cast<int>(table->selectedRow())});
}

TEST_F(ListViewsTest, ADoubleClickBelowTheRowsReportsTheSelection) {
    load(3);
    press(table->viewport(), rowCentre(2));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 380),
                    table->viewport()->mapToGlobal(QPoint(50, 380)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &dbl);
    EXPECT_EQ(table->clickedRow(), ko::ITableView::kNoRow);
    EXPECT_EQ(doubleClicks, std::vector<int>{2});
}

TEST_F(ListViewsTest, RemovingAnItemTakesItsRowAwayAndLaterRowsMoveUp) {
    load(5);
    press(table->viewport(), rowCentre(3));
    adapter->removeItem(adapter->list()[1]);
    listViewsTestPump();
    EXPECT_EQ(table->numberOfRows(), 4);
    EXPECT_EQ(table->selectedRow(), 2);
    auto* moved = static_cast<ListViewsTestCell*>(table->cellForRow(1));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->label->text(), "Row 2");
    EXPECT_DOUBLE_EQ(table->rowTop(1), 24);
}

TEST_F(ListViewsTest, AControlInsideARowReportsItsRowsItem) {
    load(5);
    auto* cell = static_cast<ListViewsTestCell*>(table->cellForRow(4));
    ASSERT_NE(cell, nullptr);
    std::vector<std::pair<int, std::int64_t>> ops;
    adapter->setItemOperationBlock([&](const ko::TableItemRef& item, std::int64_t tag) {
        ops.push_back({listViewsTestId(item), tag});
    });
    adapter->itemOperationForView(static_cast<QWidget*>(cell->button), 7);
    QPushButton outside;
    adapter->itemOperationForView(static_cast<QWidget*>(&outside), 8);
    EXPECT_EQ(ops, (std::vector<std::pair<int, std::int64_t>>{{4, 7}}));
}

TEST_F(ListViewsTest, TheScrollerFadesAfterTheLastScrollTakesNoWidthAndStaysWhilePointedAt) {
    load(500);
    ko::KoCustomScroller* scroller = table->scroller();
    ASSERT_TRUE(scroller->isVisible());
    EXPECT_EQ(table->viewport()->width(), table->width()) << "the rows take the full width";
    EXPECT_EQ(table->cellForRow(0)->width(), table->width());
    EXPECT_EQ(scroller->geometry().right(), table->viewport()->geometry().right());
    EXPECT_EQ(scroller->opacity(), 0);

    table->verticalScrollBar()->setValue(300);
    advance(250ms);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 1);
    advance(1000ms);
    table->verticalScrollBar()->setValue(600);  // a second scroll postpones the fade
    advance(1499ms);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 1);
    advance(1ms);
    advance(150ms);
    EXPECT_NEAR(scroller->opacity(), 0.5, 0.01);
    advance(150ms);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 0);

    // Pointing at it shows it and keeps it; leaving fades it at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), scroller->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(scroller, &enter);
    scroller->setAttribute(Qt::WA_UnderMouse, true);
    advance(100ms);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 1);
    table->verticalScrollBar()->setValue(900);
    advance(5s);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(scroller, &leave);
    advance(300ms);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 0);
}

TEST_F(ListViewsTest, AnAlwaysVisibleScrollerNeverFadesAndTheSmallSizeIsThinner) {
    load(500);
    ko::KoCustomScroller* scroller = table->scroller();
    scroller->setPolicy(Qt::ScrollBarAlwaysOn);
    table->verticalScrollBar()->setValue(300);
    advance(10s);
    EXPECT_DOUBLE_EQ(scroller->opacity(), 1);
    const int regular = scroller->knobWidth();
    scroller->setSizeType(1);
    EXPECT_LT(scroller->knobWidth(), regular);
}

TEST_F(ListViewsTest, TheContextMenuOpensForTheClickedRowAndRoutesItsClick) {
    class RowMenu : public ko::MenuController {
    protected:
        std::shared_ptr<ko::ContextMenuModel> buildMenu() override {
            auto menu = std::make_shared<ko::ContextMenuModel>();
            menu->addMenuItem("Open", nullptr, 2);
            menu->addMenuItem("Hidden", nullptr, 3);
            return menu;
        }
        void processMenuItem(ko::ContextMenuItem& item, const ko::TableItemRef&) override {
            item.hidden = item.tag % 2 != 0;
        }
    };
    load(5);
    auto controller = ko::MenuController::create<RowMenu>();
    controller->setDelegate(adapter);
    std::vector<int> opened;
    controller->setMenuItemOperationBlock([&](ko::ContextMenuItem&, const ko::TableItemRef& data) {
        opened.push_back(listViewsTestId(data));
        return true;
    });
    table->setMenuController(controller);
    QContextMenuEvent right(QContextMenuEvent::Mouse, rowCentre(3),
                            table->viewport()->mapToGlobal(rowCentre(3)));
    QApplication::sendEvent(table->viewport(), &right);
    listViewsTestPump();
    EXPECT_EQ(table->clickedRow(), 3);
    auto* menu = table->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Open");
    menu->actions()[0]->trigger();
    EXPECT_EQ(opened, std::vector<int>{3});
    menu->close();
    listViewsTestPump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table->findChild<QMenu*>(), nullptr) << "the menu goes when it closes";
}

TEST_F(ListViewsTest, ScreenshotShowsAHoveredAndASelectedRowAndTheScroller) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        table->setPalette(dark ? kotest::darkTestPalette() : kotest::lightTestPalette());
        load(60);
        press(table->viewport(), rowCentre(2));
        QMouseEvent move(QEvent::MouseMove, QPointF(rowCentre(4)),
                         table->viewport()->mapToGlobal(rowCentre(4)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
        table->verticalScrollBar()->setValue(1);
        table->verticalScrollBar()->setValue(0);
        advance(300ms);
        table->setFocus();
        listViewsTestPump();
        EXPECT_EQ(table->hoveredRow(), 4);
        const QImage shot = table->grab().toImage();
        if (const char* dir = std::getenv("KO_LIST_SHOT_DIR"))
            shot.save(QString("%1/list-%2.png").arg(dir, dark ? "dark" : "light"));
        const QColor highlight = table->palette().color(QPalette::Inactive, QPalette::Highlight);
        const QColor base = table->palette().color(QPalette::Base);
        const QPoint sel = rowCentre(2) + QPoint(-90, 0);
        const QPoint hover = rowCentre(4) + QPoint(-90, 0);
        const QPoint plain = rowCentre(6) + QPoint(-90, 0);
        EXPECT_NE(shot.pixelColor(sel).rgb(), base.rgb());
        EXPECT_TRUE(shot.pixelColor(sel).rgb() == highlight.rgb() ||
                    shot.pixelColor(sel).rgb() ==
                        table->palette().color(QPalette::Active, QPalette::Highlight).rgb());
        EXPECT_NE(shot.pixelColor(hover).rgb(), base.rgb());
        EXPECT_EQ(shot.pixelColor(plain).rgb(), base.rgb());
        // The knob: some pixels in the scroller's strip differ from the base.
        const QRect strip = table->scroller()->geometry();
        int knob = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                if (shot.pixelColor(x, y).rgb() != base.rgb()) ++knob;
        EXPECT_GT(knob, 50);

        // At a device pixel ratio of 2 the same rows land on doubled pixels.
        QImage hiDpi(table->size() * 2, QImage::Format_ARGB32_Premultiplied);
        hiDpi.setDevicePixelRatio(2);
        table->render(&hiDpi);
        EXPECT_EQ(hiDpi.pixelColor(sel * 2).rgb(), shot.pixelColor(sel).rgb());
        EXPECT_EQ(hiDpi.pixelColor(plain * 2).rgb(), base.rgb());
        if (const char* dir = std::getenv("KO_LIST_SHOT_DIR"))
            hiDpi.save(QString("%1/list-%2@2x.png").arg(dir, dark ? "dark" : "light"));
    }
}

TEST(KoCustomScrollViewTest, DisableScrollIgnoresTheWheelButNotScrollingInCode) {
    ko::KoCustomScrollView view;
    auto* content = new QWidget;
    content->resize(200, 2000);
    view.setWidget(content);
    view.resize(200, 300);
    view.show();
    listViewsTestPump();
    view.setDisableScroll(true);
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    view.verticalScrollBar()->setValue(100);
    EXPECT_EQ(view.verticalScrollBar()->value(), 100);
    view.setDisableScroll(false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_GT(view.verticalScrollBar()->value(), 100);
    EXPECT_EQ(view.viewport()->width(), view.width()) << "the overlay scroller takes no width";
}

TEST(KoCustomScrollViewTest, AutoHideFollowsWhetherTheContentFitsOnEveryResizeOfTheWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ko::AutoHideScrollBarScrollView;
    auto* content = new QWidget;
    content->setFixedSize(100, 500);
    view->setWidget(content);
    layout->addWidget(view);
    window.resize(200, 300);
    window.show();
    listViewsTestPump();
    struct Step {
        int height;
        bool autohides;
    };
    for (const Step& s : {Step{300, false}, Step{700, true}, Step{250, false}}) {
        SCOPED_TRACE(s.height);
        window.resize(200, s.height);
        listViewsTestPump();
        EXPECT_EQ(view->autohidesScrollers(), s.autohides);
    }
}

}  // namespace
