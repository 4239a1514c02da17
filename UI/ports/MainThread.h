// ko::MainThread: the IMainThread of the program and of tests: blocks go to
// ko::MainQueue, delays are timed by a clock given at construction, or, when
// none was given, by the installed ports' clock at the time of each call
// (the system clock when none is installed).
//
// Thread affinity: every call is safe from any thread.
#pragma once

#include "UI/ports/IMainThread.h"

#include <memory>

namespace ko {

class MainThread final : public IMainThread {
public:
    explicit MainThread(std::shared_ptr<Clock> clock = nullptr) : m_clock(std::move(clock)) {}

    bool isMain() const override;
    void post(Block block) override;
    void after(Clock::Duration delay, Block block) override;

private:
    std::shared_ptr<Clock> clock() const;

    const std::shared_ptr<Clock> m_clock;
};

}  // namespace ko
