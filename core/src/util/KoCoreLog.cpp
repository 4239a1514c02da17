// The level functions and the choice of sink.
//
// A line is formatted into a 2,048-byte buffer (so a message is cut to 2,047
// characters) and goes to exactly one sink, chosen under the log-file lock:
// the log file when one is open, else the callback under the callback lock,
// else standard output. The lock order is always log-file lock, then callback
// lock. The enabled flag and the level are checked before anything else, with
// relaxed atomic loads, so a line below the level costs next to nothing.
#include "util/KoCoreLog.h"

#include "util/KoCoreLogFile.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kocore {
namespace {

struct CallbackSink {
    std::recursive_mutex lock;
    ILogCallback* callback = nullptr;  // not owned
};

// Never destroyed: threads may still log while the process exits.
CallbackSink& callbackSink() {
    static auto* sink = new CallbackSink;
    return *sink;
}

using CallbackOp = void (ILogCallback::*)(const char*, int);

int logLine(int tag, CallbackOp op, const char* format, va_list args) {
    char buffer[kMaxLogMessage + 1];
    const int formatted = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (formatted < 0) return formatted;
    const int length = std::min(formatted, kMaxLogMessage);
    const int skip = (length > 0 && buffer[0] == '\n') ? 1 : 0;

    std::lock_guard fileLock(KoCoreLogFileLock());
    if (Write2file(tag, buffer, skip, length - skip) != kLogNoFile) return length;
    CallbackSink& sink = callbackSink();
    std::lock_guard callbackLock(sink.lock);
    if (sink.callback) {
        (sink.callback->*op)(buffer + skip, length - skip);
    } else {
        std::fwrite(buffer, 1, static_cast<std::size_t>(length), stdout);
    }
    return length;
}

}  // namespace

#define KO_LOG_LEVEL_BODY(threshold, tag, op)          \
    if (!IsKoCoreLogged(threshold)) return 0;          \
    va_list args;                                      \
    va_start(args, format);                            \
    const int result = logLine(tag, op, format, args); \
    va_end(args);                                      \
    return result;

int(PrintLog)(const char* format, ...) {
    KO_LOG_LEVEL_BODY(kLogThresholdAny, kLogTagDebug, &ILogCallback::d)
}
int(PrintLogD)(const char* format, ...) {
    KO_LOG_LEVEL_BODY(kLogThresholdDebug, kLogTagDebug, &ILogCallback::d)
}
int(PrintLogI)(const char* format, ...) {
    KO_LOG_LEVEL_BODY(kLogThresholdInfo, kLogTagInfo, &ILogCallback::i)
}
int(PrintLogW)(const char* format, ...) {
    KO_LOG_LEVEL_BODY(kLogThresholdWarning, kLogTagWarning, &ILogCallback::w)
}
int(PrintLogE)(const char* format, ...) {
    KO_LOG_LEVEL_BODY(kLogThresholdError, kLogTagError, &ILogCallback::e)
}

#undef KO_LOG_LEVEL_BODY

void EnableKoCoreLog(int enable) {
    g_koCoreLogEnabled.store(enable != 0 ? 1 : 0, std::memory_order_relaxed);
}

void InitKoCoreLogCallback(ILogCallback* callback) {
    CallbackSink& sink = callbackSink();
    std::lock_guard lock(sink.lock);
    sink.callback = callback;
}

void kocoreChangeLogLevel(int level) {
    g_koCoreLogLevel.store(level, std::memory_order_relaxed);
    PrintLogE("new level: %d", level);
}

}  // namespace kocore
