// ko::SignalQuit: turns SIGTERM and SIGINT into a call on the GUI thread
// (by default a normal end of the event loop, exit status 0), so the program
// cleans up as after the menu's Quit. The signal handler only writes one byte
// into a socket pair; the loop reads it through a socket notifier and calls
// the handler there.
//
// Thread affinity: made on the GUI thread after the application object, one
// per process; the handler is async-signal-safe.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ko {

class SignalQuit {
public:
    // `onSignal` runs on the GUI thread for each signal; null: the event loop
    // ends with status 0.
    explicit SignalQuit(std::function<void()> onSignal = nullptr);
    ~SignalQuit();
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

    // False when the socket pair or the handlers could not be set up (logged).
    bool isInstalled() const { return m_notifier != nullptr; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace ko
