// kotest::ManualClockUiTest: a fixture whose thread is the main one and whose
// user-interface ports hold only a manual clock. advance() moves the clock
// and lets the main queue run what came due (pump(), which a widget test
// replaces by a turn of its event loop); logLines() counts captured lines.
#pragma once

#include "UI/ports/UiPorts.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace kotest {

class ManualClockUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ko::MainQueue::adoptCurrentThreadAsMain();
        clock = std::make_shared<ko::ManualClock>();
        ko::UiPorts ports;
        ports.clock = clock;
        ko::installUiPorts(std::move(ports));
    }
    void TearDown() override { ko::installUiPorts({}); }

    void advance(ko::Clock::Duration d) {
        clock->advance(d);
        pump();
    }
    virtual void pump() {
        ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    // Captured lines at `level` that hold `text`.
    int logLines(const std::string& text, int level) const {
        int n = 0;
        for (const auto& line : log.lines())
            if (line.level == level && line.message.find(text) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<ko::ManualClock> clock;
    LogCapture log;
};

}  // namespace kotest
