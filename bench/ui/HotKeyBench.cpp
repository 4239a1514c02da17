// Key press to capture start: xdotool presses the screenshot hot key on an X
// server and the time until the screenshot tool is asked to start capturing
// is measured, through the real path (root-window grab, X event,
// X11HotKeyGrabber, MyHotKeyHandler). The bare baseline in the same run is a
// plain xcb grab of the same key waiting for its press, so the ratio shows
// what our code adds to the press's own trip; the target is < 50 ms.
// Needs an X server: xvfb-run -a build-bench/bench/ui/ko_hotkey_bench
#include "UI/logic/ShortcutHandler.h"
#include "UI/qt/hotkeys/X11HotKeyGrabber.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using ko::ShortcutHandler;

constexpr int kHotKeyBenchTimeoutMs = 5000;

pid_t hotKeyBenchPress() {
    char program[] = "xdotool";
    char verb[] = "key";
    char delay[] = "--delay";
    char none[] = "0";
    char keys[] = "ctrl+alt+a";
    char* argv[] = {program, verb, delay, none, keys, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

// Feeds events to `onEvent` until it answers true or the time-out passes.
template <class OnEvent>
bool hotKeyBenchPump(xcb_connection_t* connection, OnEvent onEvent) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHotKeyBenchTimeoutMs);
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool done = onEvent(event);
            std::free(event);
            if (done) return true;
        }
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, 5);
    }
    return false;
}

class HotKeyBenchSnip : public ko::ISnipManager {
public:
    void startCapture(std::int64_t, int) override {
        started = true;
        at = Clock::now();
    }
    void endCapture(bool) override {}
    void finishCapture() override {}
    void revokeAction() override {}
    bool started = false;
    Clock::time_point at;
};

struct HotKeyBenchDisplay {
    HotKeyBenchDisplay() : connection(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(connection))
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~HotKeyBenchDisplay() { xcb_disconnect(connection); }
    bool usable() const { return !xcb_connection_has_error(connection) && std::getenv("DISPLAY"); }
    xcb_connection_t* connection;
    xcb_window_t root = 0;
};

void BM_HotKeyPressToCaptureStart(benchmark::State& state) {
    HotKeyBenchDisplay display;
    if (!display.usable()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    auto grabber = std::make_shared<ko::X11HotKeyGrabber>(display.connection, display.root);
    auto snip = std::make_shared<HotKeyBenchSnip>();
    ShortcutHandler::reset();
    ShortcutHandler::setHotKeyGrabber(grabber);
    ShortcutHandler::setSnipManager(snip);
    grabber->installEventHandler([](const ShortcutHandler::EventHotKeyID& id) {
        return ko::MyHotKeyHandler({0, id});
    });
    const ko::KeyboardShortcut shortcut{
        'A', ShortcutHandler::kQtControlModifier | ShortcutHandler::kQtAltModifier};
    if (ShortcutHandler::registerShortcut(ShortcutHandler::kCapture, shortcut) != 0) {
        state.SkipWithError("the key is held by another client");
        return;
    }
    double worstMs = 0;
    for (auto _ : state) {
        snip->started = false;
        const auto begin = Clock::now();
        const pid_t press = hotKeyBenchPress();
        const bool arrived = hotKeyBenchPump(display.connection, [&](xcb_generic_event_t* event) {
            grabber->handleEvent(event);
            return snip->started;
        });
        if (press > 0) waitpid(press, nullptr, 0);
        if (!arrived) {
            state.SkipWithError("the press never arrived");
            break;
        }
        const double seconds = std::chrono::duration<double>(snip->at - begin).count();
        worstMs = std::max(worstMs, seconds * 1000);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worstMs;
    ShortcutHandler::reset();
}
BENCHMARK(BM_HotKeyPressToCaptureStart)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The bare trip: the same key grabbed with plain xcb, waiting for its press.
void BM_HotKeyPressBare(benchmark::State& state) {
    HotKeyBenchDisplay display;
    if (!display.usable()) {
        state.SkipWithError("no X server (run under xvfb-run)");
        return;
    }
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
        xcb_key_symbols_alloc(display.connection), &xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols.get(), 'a'), &std::free);
    if (!codes) {
        state.SkipWithError("no keycode for a");
        return;
    }
    const std::uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    xcb_grab_key(display.connection, 1, display.root, modifiers, codes.get()[0], XCB_GRAB_MODE_ASYNC,
                 XCB_GRAB_MODE_ASYNC);
    xcb_flush(display.connection);
    for (auto _ : state) {
        const auto begin = Clock::now();
        const pid_t press = hotKeyBenchPress();
        Clock::time_point at;
        const bool arrived = hotKeyBenchPump(display.connection, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
            at = Clock::now();
            return true;
        });
        if (press > 0) waitpid(press, nullptr, 0);
        if (!arrived) {
            state.SkipWithError("the press never arrived");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(at - begin).count());
    }
    xcb_ungrab_key(display.connection, codes.get()[0], display.root, modifiers);
    xcb_flush(display.connection);
}
BENCHMARK(BM_HotKeyPressBare)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
