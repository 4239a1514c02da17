// The self-pipe pattern for quitting on a signal: nothing but write() runs in
// the handler; the quit itself happens on the GUI thread.
#include "SignalQuit.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace ko {
namespace {

constexpr const char* kSignalQuitTag = "SignalQuit";
int g_signalFds[2] = {-1, -1};

void onQuitSignal(int signalNumber) {
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    errno = saved;
}

}  // namespace

SignalQuit::SignalQuit(std::function<void()> onSignal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) {
        PlatformLog::error(kSignalQuitTag, std::string("socketpair failed: ") + std::strerror(errno));
        return;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) {
        PlatformLog::error(kSignalQuitTag, std::string("sigaction failed: ") + std::strerror(errno));
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(
        m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [onSignal = std::move(onSignal)] {
            char byte = 0;
            if (::read(g_signalFds[1], &byte, 1) == 1)
                PlatformLog::info(kSignalQuitTag, "quitting on signal " + std::to_string(int(byte)));
            if (onSignal)
                onSignal();
            else
                QCoreApplication::exit(0);
        });
}

SignalQuit::~SignalQuit() {
    if (m_notifier) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
    }
    m_notifier.reset();
    for (int& fd : g_signalFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace ko
