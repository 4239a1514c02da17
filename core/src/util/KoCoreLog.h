// The IM core's logger: four level functions whose lines go to exactly one
// sink: the core's own encrypted log file when one is open (KoCoreLogFile.h),
// else the application's ILogCallback, else standard output. Safe from any
// thread; the enabled flag and the level are atomics read without a lock, so a
// line below the level costs two loads and no formatting.
//
// Levels and what each function needs to be written:
//
//   function    written when level <=   tag in the file   callback operation
//   PrintLogD   2                       16                d
//   PrintLogI   4                       32                i
//   PrintLogW   8                       48                w
//   PrintLogE   16                      64                e
//   PrintLog    (only the enabled flag) 16                d
//
// The initial level is 16 (errors only) and logging starts disabled.
//
// Each level function's name is also a macro that checks the level first and
// only then evaluates the arguments and calls the function: a line nobody gets
// never builds its time strings or hex dumps. So an argument with a side
// effect (a counter bumped inside the call) runs only when the line is
// written; keep such work out of the argument list.
//
// Thread affinity: any thread; the level check is two atomic loads without a
// lock.
#pragma once

#include "KoCoreCallbacks.h"

#include <atomic>
#include <limits>

namespace kocore {

// Log-file tags of the level functions.
enum KoCoreLogTag : int {
    kLogTagDebug = 16,
    kLogTagInfo = 32,
    kLogTagWarning = 48,
    kLogTagError = 64,
};

// The thresholds of the level functions: a line is written when the level is
// at most its function's threshold.
enum KoCoreLogThreshold : int {
    kLogThresholdDebug = 2,
    kLogThresholdInfo = 4,
    kLogThresholdWarning = 8,
    kLogThresholdError = 16,
};

// The longest message a line carries; longer ones are cut.
constexpr int kMaxLogMessage = 2047;

// Printf-style; return the number of characters formatted (at most
// kMaxLogMessage), 0 when the line is not logged, and the negative result of
// formatting when the format fails (nothing is logged then). Files and the
// callback get the message without one leading line feed; standard output
// gets it exactly as formatted.
// The names are parenthesised so the macros below leave the declarations be.
int(PrintLog)(const char* format, ...) __attribute__((format(printf, 1, 2)));
int(PrintLogD)(const char* format, ...) __attribute__((format(printf, 1, 2)));
int(PrintLogI)(const char* format, ...) __attribute__((format(printf, 1, 2)));
int(PrintLogW)(const char* format, ...) __attribute__((format(printf, 1, 2)));
int(PrintLogE)(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The threshold of PrintLog, which no level reaches: it checks only the
// enabled flag.
constexpr int kLogThresholdAny = std::numeric_limits<int>::max();

// The enabled flag and the level; written by EnableKoCoreLog and
// kocoreChangeLogLevel only.
inline std::atomic<int> g_koCoreLogEnabled{0};
inline std::atomic<int> g_koCoreLogLevel{kLogThresholdError};

// Whether a line of the level with this threshold would be written now; lets
// printers skip costly preparation (masking, hex dumps) of lines nobody gets.
inline bool IsKoCoreLogged(int threshold) {
    return g_koCoreLogEnabled.load(std::memory_order_relaxed) != 0 &&
           g_koCoreLogLevel.load(std::memory_order_relaxed) <= threshold;
}

// The result of a guarded level call: what the level function answered, or 0
// when the level was off. Only there so that the guard macros below start
// with a name (they may be qualified) and hold their condition in parentheses.
inline int KoCoreLogIfLogged(int written) {
    return written;
}

// Any non-zero value enables logging.
void EnableKoCoreLog(int enable);
// Installs the application's sink (nullptr removes it); the core does not own it.
void InitKoCoreLogCallback(ILogCallback* callback);
// Sets the level, then logs "new level: %d" at Error level.
void kocoreChangeLogLevel(int level);

}  // namespace kocore

// The level check first, the arguments after. Usable wherever the functions
// are, qualified (kocore::PrintLogE(...)) or not, and with the same result.
// No lambda: its captures would not take structured bindings on every compiler.
#define KO_CORE_LOG_GUARDED(threshold, function, ...) \
    KoCoreLogIfLogged(::kocore::IsKoCoreLogged(threshold) ? ::kocore::function(__VA_ARGS__) : 0)
#define PrintLog(...) KO_CORE_LOG_GUARDED(::kocore::kLogThresholdAny, PrintLog, __VA_ARGS__)
#define PrintLogD(...) KO_CORE_LOG_GUARDED(::kocore::kLogThresholdDebug, PrintLogD, __VA_ARGS__)
#define PrintLogI(...) KO_CORE_LOG_GUARDED(::kocore::kLogThresholdInfo, PrintLogI, __VA_ARGS__)
#define PrintLogW(...) KO_CORE_LOG_GUARDED(::kocore::kLogThresholdWarning, PrintLogW, __VA_ARGS__)
#define PrintLogE(...) KO_CORE_LOG_GUARDED(::kocore::kLogThresholdError, PrintLogE, __VA_ARGS__)
