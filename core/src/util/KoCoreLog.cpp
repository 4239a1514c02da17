// Placeholder sink until the full logger lands: callback, else standard output.
#include "util/KoCoreLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kocore {
namespace {
std::atomic<int> g_enabled{0};
std::atomic<int> g_level{16};
std::recursive_mutex g_callbackLock;
ILogCallback* g_callback = nullptr;

int logLine(int threshold, void (ILogCallback::*op)(const char*, int), const char* format, va_list args) {
    if (!g_enabled.load(std::memory_order_relaxed) || g_level.load(std::memory_order_relaxed) > threshold)
        return 0;
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return n;
    std::lock_guard lock(g_callbackLock);
    if (g_callback) {
        const char* text = buffer[0] == '\n' ? buffer + 1 : buffer;
        (g_callback->*op)(text, static_cast<int>(std::char_traits<char>::length(text)));
    } else {
        std::fputs(buffer, stdout);
    }
    return n;
}
}  // namespace

#define KO_LOG_BODY(threshold, op)                         \
    va_list args;                                          \
    va_start(args, format);                                \
    const int n = logLine(threshold, op, format, args);    \
    va_end(args);                                          \
    return n;

int PrintLog(const char* format, ...) { KO_LOG_BODY(1 << 30, &ILogCallback::d) }
int PrintLogD(const char* format, ...) { KO_LOG_BODY(2, &ILogCallback::d) }
int PrintLogI(const char* format, ...) { KO_LOG_BODY(4, &ILogCallback::i) }
int PrintLogW(const char* format, ...) { KO_LOG_BODY(8, &ILogCallback::w) }
int PrintLogE(const char* format, ...) { KO_LOG_BODY(16, &ILogCallback::e) }

void EnableKoCoreLog(int enable) { g_enabled = enable != 0; }
void InitKoCoreLogCallback(ILogCallback* callback) {
    std::lock_guard lock(g_callbackLock);
    g_callback = callback;
}
void kocoreChangeLogLevel(int level) {
    g_level = level;
    PrintLogE("new level: %d", level);
}

}  // namespace kocore
