// ko_toast_bench: how long a toast takes from UIManager::showToastWithText()
// to its first paint, through the program's own alert presenter, beside a
// bare frameless Qt window of the same size shown and painted in the same run
// (the "bare" baseline; the ratio is what our code adds). Each iteration
// replaces the previous toast, as a run of toasts does in the program.
//
// Target: a toast shown in < 16 ms (one frame at 60 Hz), mean per iteration.
//
//   ko_toast_bench [benchmark flags]
#include "UI/logic/UIManager.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/alerts/KoPopoverWindow.h"
#include "UI/qt/alerts/QtAlertPresenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

constexpr double kToastTargetMs = 16;

// Counts paint events of the watched kind of window, application-wide.
class ToastBenchPaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (dynamic_cast<ko::KoPopoverWindow*>(watched))
                ++toastPaints;
            else if (watched->objectName() == "bare")
                ++barePaints;
        }
        return false;
    }
    int toastPaints = 0;
    int barePaints = 0;
};

ToastBenchPaintCounter& paintCounter() {
    static ToastBenchPaintCounter counter;
    return counter;
}

void pumpUntil(const int& counter, int target) {
    while (counter < target) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_ToastShown(benchmark::State& state) {
    ko::UiPorts ports;
    ports.alerts = std::make_shared<ko::QtAlertPresenter>();
    ko::installUiPorts(ports);
    const auto ui = ko::UIManager::create();
    auto& counter = paintCounter();
    int n = 0;
    for (auto _ : state) {
        const int target = counter.toastPaints + 1;
        ui->showToastWithText("Copied " + std::to_string(++n), ko::Rect{100, 100, 800, 600}, nullptr);
        pumpUntil(counter.toastPaints, target);
    }
    ko::installUiPorts({});
}
BENCHMARK(BM_ToastShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareWindowShown(benchmark::State& state) {
    auto& counter = paintCounter();
    std::unique_ptr<QWidget> previous;
    for (auto _ : state) {
        const int target = counter.barePaints + 1;
        auto window = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        window->setObjectName("bare");
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setFixedSize(120, 50);
        window->move(440, 375);
        if (previous) previous->hide();
        window->show();
        pumpUntil(counter.barePaints, target);
        previous = std::move(window);
    }
}
BENCHMARK(BM_BareWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints each benchmark's mean against the target, and the toast's ratio to
// the bare window.
class ToastBenchReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const double ms = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("Toast") != std::string::npos) toastMs = ms;
            if (run.benchmark_name().find("Bare") != std::string::npos) bareMs = ms;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (toastMs > 0) {
            std::printf("toast shown: %.3f ms (target < %.0f ms): %s\n", toastMs, kToastTargetMs,
                        toastMs < kToastTargetMs ? "met" : "MISSED");
        }
        if (toastMs > 0 && bareMs > 0) std::printf("toast / bare window: %.2f\n", toastMs / bareMs);
    }
    double toastMs = 0;
    double bareMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.installEventFilter(&paintCounter());
    benchmark::Initialize(&argc, argv);
    ToastBenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
