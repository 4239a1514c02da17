// One job of the bounded job pool. The only subtle point is the time-out: it
// is measured from the start of the run, so the pool's supervision never drops
// a job that has only just been given its slot after a long wait in line.
#include "Biz/Framework/RunnableTask.h"

namespace ko {

RunnableTask::RunnableTask(Block block, std::shared_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : Clock::defaultClock()),
      m_createdTime(m_clock->now()),
      m_block(std::move(block)) {}

RunnableTask::Block RunnableTask::begin() {
    std::lock_guard guard(m_lock);
    m_startedTime = m_clock->now();
    return m_block;
}

void RunnableTask::run() {
    const Block block = begin();
    if (block) block();
}

bool RunnableTask::isRunning() const {
    std::lock_guard guard(m_lock);
    return m_startedTime.has_value();
}

bool RunnableTask::isTimeout() const {
    std::lock_guard guard(m_lock);
    return m_startedTime && m_clock->now() - *m_startedTime > kDefaultTimeout;
}

std::string RunnableTask::info() const {
    std::lock_guard guard(m_lock);
    return m_info;
}

void RunnableTask::setInfo(std::string info) {
    std::lock_guard guard(m_lock);
    m_info = std::move(info);
}

RunnableTask::Block RunnableTask::runnableBlock() const {
    std::lock_guard guard(m_lock);
    return m_block;
}

void RunnableTask::setRunnableBlock(Block block) {
    std::lock_guard guard(m_lock);
    m_block = std::move(block);
}

std::optional<Clock::TimePoint> RunnableTask::startedTime() const {
    std::lock_guard guard(m_lock);
    return m_startedTime;
}

}  // namespace ko
