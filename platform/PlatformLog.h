// ko::PlatformLog: the platform layer's own log hook.
//
// The platform layer sits below the application's logger, so it cannot call
// it. It reports through one installable sink instead: the application
// installs a sink that forwards to its logger at start-up; until then lines go
// to standard error. Levels follow the application's: 0 debug, 1 info,
// 2 warning, 3 error. Safe from any thread; the sink is called without any
// platform lock held, and must itself be safe from any thread.
//
// Thread affinity: any thread; the sink runs on the logging thread without any
// platform lock held.
#pragma once

#include <functional>
#include <string_view>

namespace ko {

class PlatformLog {
public:
    enum Level { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };
    using Sink = std::function<void(int level, std::string_view tag, std::string_view message)>;

    // Installs the sink (an empty function restores standard error).
    static void setSink(Sink sink);
    // Lines below this level are dropped before formatting (default kInfo).
    static void setMinimumLevel(int level);

    static void write(int level, std::string_view tag, std::string_view message);

    // The tap sees every message the application's logger takes in, on the
    // caller's thread and before the logger's level filter: tests record
    // through it. An empty function removes it. Same rules as the sink.
    static void setTap(Sink tap);
    static bool hasTap();
    static void tap(int level, std::string_view tag, std::string_view message);
    static void error(std::string_view tag, std::string_view message) { write(kError, tag, message); }
    static void warning(std::string_view tag, std::string_view message) { write(kWarning, tag, message); }
    static void info(std::string_view tag, std::string_view message) { write(kInfo, tag, message); }
};

}  // namespace ko
