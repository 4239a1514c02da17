// The IM core's logger: four level functions whose lines go to exactly one
// sink: the core's own encrypted log file when one is open, else the
// application's ILogCallback, else standard output. Safe from any thread.
#pragma once

#include "KoCoreCallbacks.h"

namespace kocore {

// Printf-style; return the number of characters formatted, 0 when not logged.
int PrintLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintLogD(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintLogI(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintLogW(const char* format, ...) __attribute__((format(printf, 1, 2)));
int PrintLogE(const char* format, ...) __attribute__((format(printf, 1, 2)));

void EnableKoCoreLog(int enable);
void InitKoCoreLogCallback(ILogCallback* callback);
void kocoreChangeLogLevel(int level);

}  // namespace kocore
