// The recycling list view offscreen, 10,000 rows of mixed heights (24, 40, 56):
// - BM_ScrollOneViewport: one viewport scrolled per iteration (target under
//   4 ms); "vs_bare" is its time over BM_BareMoveCells, which only moves as
//   many plain widgets as the view shows; "live_cells" and "visible_rows"
//   check the pool holds at most the visible rows plus two.
// - BM_LoadTenThousandRows: "bytes_over_model", heap bytes the view and the
//   adapter take beyond the items themselves (target under 5 MB).
// - BM_EqualUpdateList2000: pushing an equal list of 2,000 items (under 1 ms).
#include "UI/logic/list/SimpleTableAdapter.h"
#include "UI/qt/list/KoCustomTableView.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct ListBenchItem : ko::TableItem {
    explicit ListBenchItem(int id) : id(id) {}
    int id;
};

class ListBenchCell : public ko::KoTableCellView {
public:
    explicit ListBenchCell(const std::string& id) : ko::KoTableCellView(id) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        label = new QLabel(this);
        layout->addWidget(label);
    }
    QLabel* label;
};

class ListBenchAdapter : public ko::SimpleTableAdapter {
public:
    double heightOfRow(std::int64_t row) override { return 24 + 16 * static_cast<double>(row % 3); }
};

ko::TableItemList listBenchItems(int count) {
    ko::TableItemList items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) items.push_back(std::make_shared<ListBenchItem>(i));
    return items;
}

struct ListBenchWorld {
    explicit ListBenchWorld(int rows) {
        table = std::make_unique<ko::KoCustomTableView>();
        table->registerCellFactory("row", [](const std::string& id) { return new ListBenchCell(id); });
        adapter = std::make_shared<ListBenchAdapter>();
        adapter->setRowIdentifier("row");
        adapter->setCellViewRefreshBlock([](ko::ICellView* view, const ko::TableItemRef& item, bool) {
            auto* it = static_cast<ListBenchItem*>(item.get());
            static_cast<ListBenchCell*>(view)->label->setText(QString::number(it ? it->id : -1));
        });
        adapter->bindTableView(table->asTableView().lock());
        table->resize(320, 600);
        table->show();
        QCoreApplication::processEvents();
        if (rows > 0) adapter->updateList(listBenchItems(rows), true);
    }
    std::unique_ptr<ko::KoCustomTableView> table;
    std::shared_ptr<ListBenchAdapter> adapter;
};

double g_listBenchBareSeconds = 0;

void BM_BareMoveCells(benchmark::State& state) {
    QWidget viewport;
    viewport.resize(320, 600);
    std::vector<QLabel*> cells;
    for (int i = 0; i < 17; ++i) cells.push_back(new QLabel(QString::number(i), &viewport));
    viewport.show();
    QCoreApplication::processEvents();
    int shift = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        shift = (shift + 37) % 600;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i]->setGeometry(0, static_cast<int>(i) * 40 - shift, 320, 40);
            cells[i]->setText(QString::number(shift + static_cast<int>(i)));
        }
        QCoreApplication::processEvents();
    }
    g_listBenchBareSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
}
BENCHMARK(BM_BareMoveCells)->Unit(benchmark::kMicrosecond);

void BM_ScrollOneViewport(benchmark::State& state) {
    ListBenchWorld world(10000);
    QScrollBar* bar = world.table->verticalScrollBar();
    const int page = world.table->viewport()->height();
    std::size_t maxLive = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int next = bar->value() + page;
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        QCoreApplication::processEvents();
        maxLive = std::max(maxLive, world.table->liveCellCount() + world.table->pooledCellCount("row"));
    }
    const double mean =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["ms_per_viewport"] = mean * 1000;
    if (g_listBenchBareSeconds > 0) state.counters["vs_bare"] = mean / g_listBenchBareSeconds;
    state.counters["live_cells"] = static_cast<double>(maxLive);
    state.counters["visible_rows"] =
        static_cast<double>(page) / 24.0 + 1;  // the most rows one viewport shows
}
BENCHMARK(BM_ScrollOneViewport)->Unit(benchmark::kMicrosecond);

void BM_LoadTenThousandRows(benchmark::State& state) {
    for (auto _ : state) {
        ko::TableItemList items = listBenchItems(10000);
        const std::size_t before = mallinfo2().uordblks;
        ListBenchWorld world(0);
        world.adapter->updateList(items, true);
        QCoreApplication::processEvents();
        const std::size_t after = mallinfo2().uordblks;
        state.counters["bytes_over_model"] = static_cast<double>(after - before);
    }
}
BENCHMARK(BM_LoadTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EqualUpdateList2000(benchmark::State& state) {
    ListBenchWorld world(0);
    ko::TableItemList items = listBenchItems(2000);
    world.adapter->updateList(items, true);
    for (auto _ : state) world.adapter->updateList(items, false);
}
BENCHMARK(BM_EqualUpdateList2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ko::MainQueue::adoptCurrentThreadAsMain();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
