// The main-thread runner over the main queue. A delayed block is posted to the
// main queue from the clock's timer, so it runs on the main thread whichever
// thread the clock fires on.
#include "UI/ports/MainThread.h"

#include "UI/ports/UiPorts.h"
#include "platform/MainQueue.h"

namespace ko {

bool MainThread::isMain() const {
    return MainQueue::isMainThread();
}

void MainThread::post(Block block) {
    MainQueue::post(std::move(block));
}

void MainThread::after(Clock::Duration delay, Block block) {
    clock()->scheduleAfter(delay,
                           [block = std::move(block)]() mutable { MainQueue::post(std::move(block)); });
}

std::shared_ptr<Clock> MainThread::clock() const {
    if (m_clock) return m_clock;
    if (const auto& installed = uiPorts().clock) return installed;
    return Clock::system();
}

}  // namespace ko
