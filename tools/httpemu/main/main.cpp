// ko-httpemu: the HTTP/HTTPS emulator as a program, for trying the HTTP layer
// by hand. Prints one JSON line with its ports and the authority's file, then
// serves until SIGINT or SIGTERM.
#include "HttpEmu.h"

#include <csignal>
#include <cstdio>

int main() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts
    ko::httpemu::HttpEmu emu;
    std::printf(
        "{\"http\":%u,\"https\":%u,\"wrongNameHttps\":%u,\"proxy\":%u,\"serviceHost\":\"%s\",\"caFile\":\"%"
        "s\"}\n",
        emu.httpPort(), emu.httpsPort(), emu.wrongNameHttpsPort(), emu.proxyPort(), emu.serviceHost().c_str(),
        emu.caFile().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
