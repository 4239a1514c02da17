// ko::LogCallback: the IM core's log sink. Each core line reaches LogHelper as
// "kocore: <text>" at level 0 (d), 1 (i), 2 (w) or 3 (e), tagged with the
// operation and line like every other call site. Bytes that are not UTF-8
// are kept as LogHelper keeps any text (read leniently when written).
//
// Thread affinity: called on the core's threads with its log locks held; it
// only hands the line to LogHelper's queue and never waits for another thread.
#pragma once

#include "KoCoreCallbacks.h"

namespace ko {

class LogCallback final : public kocore::ILogCallback {
public:
    static constexpr const char* kPrefix = "kocore: ";

    void d(const char* text, int len) override;
    void i(const char* text, int len) override;
    void w(const char* text, int len) override;
    void e(const char* text, int len) override;
};

}  // namespace ko
