// Bounded job pool. The list and the counter change only under the list lock;
// job blocks are called outside it (a block may well finish its job at once,
// which takes the lock again). Log lines are also written after the lock is
// released, so a slow log never holds up other threads adding or finishing.
//
// The supervision timer re-arms itself from the clock's callback at its own
// deadline plus one interval, so a manual clock advanced by 30 s fires thirty
// ticks; each firing only posts a tick to the private queue. A generation
// number tells firings and ticks of a stopped timer apart from the current one.
#include "Biz/Framework/AsyncConcurrentTask.h"

#include "Biz/Framework/BlockOperationHelper.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Log/LogHelper.h"

#include <algorithm>

namespace ko {

namespace {

constexpr const char* kAsyncConcurrentTaskTag = "AsyncConcurrentTask";

std::string countLine(const char* what, const std::string& info, std::int64_t count, const char* change) {
    return std::string(what) + " download head Task:" + info + ", concurrentCount " + change +
           ",count=" + std::to_string(count);
}

void logAll(const std::vector<std::string>& lines) {
    for (const auto& line : lines) LogHelper::logWithLevel(LogHelper::kInfo, kAsyncConcurrentTaskTag, line);
}

std::int64_t sanitisedLimit(std::uint64_t limit) {
    if (limit == 0) {
        LogHelper::logWithLevel(LogHelper::kError, kAsyncConcurrentTaskTag,
                                "a job pool needs a limit of at least 1; using 1");
        return 1;
    }
    return static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
}

}  // namespace

std::shared_ptr<AsyncConcurrentTask> AsyncConcurrentTask::create(std::uint64_t maxConcurrentCount,
                                                                 std::shared_ptr<Clock> clock) {
    return std::make_shared<AsyncConcurrentTask>(PassKey{}, maxConcurrentCount, std::move(clock));
}

AsyncConcurrentTask::AsyncConcurrentTask(PassKey, std::uint64_t maxConcurrentCount,
                                         std::shared_ptr<Clock> clock)
    : m_maxConcurrentCount(sanitisedLimit(maxConcurrentCount)),
      m_clock(clock ? std::move(clock) : Clock::defaultClock()),
      m_queue(SerialQueue::create(kQueueLabel, m_clock)) {}

AsyncConcurrentTask::~AsyncConcurrentTask() {
    std::lock_guard guard(m_lock);
    stopTimerLocked();
}

std::shared_ptr<RunnableTask> AsyncConcurrentTask::createRunnableTask() const {
    return std::make_shared<RunnableTask>(RunnableTask::Block{}, m_clock);
}

std::shared_ptr<RunnableTask> AsyncConcurrentTask::addTask(std::shared_ptr<RunnableTask> task,
                                                           RunnableTask::Block block, std::string info) {
    if (!task) {
        LogHelper::logWithLevel(LogHelper::kError, kAsyncConcurrentTaskTag, "addTask without a job");
        return task;
    }
    {
        std::lock_guard guard(m_lock);
        // Adding a listed job twice would count one slot twice; keep the first entry.
        if (std::find(m_requestTask.begin(), m_requestTask.end(), task) != m_requestTask.end()) {
            LogHelper::logWithLevel(LogHelper::kWarning, kAsyncConcurrentTaskTag,
                                    "job already added: " + task->info());
            return task;
        }
        task->setRunnableBlock(std::move(block));
        task->setInfo(std::move(info));
        m_requestTask.push_back(task);
        if (!m_hasTimer) {
            m_hasTimer = true;
            scheduleTickLocked(m_clock->now() + kTickInterval);
        }
    }
    doTask();
    return task;
}

bool AsyncConcurrentTask::isDuplicateInfo(std::string_view info) const {
    std::lock_guard guard(m_lock);
    return std::any_of(m_requestTask.begin(), m_requestTask.end(),
                       [&](const auto& task) { return task->info() == info; });
}

void AsyncConcurrentTask::finishRunnableTask(const std::shared_ptr<RunnableTask>& task) {
    std::string line;
    {
        std::lock_guard guard(m_lock);
        const auto found = std::find(m_requestTask.begin(), m_requestTask.end(), task);
        if (found != m_requestTask.end()) {
            m_requestTask.erase(found);
            --m_concurrentCount;
            line = countLine("finish", task->info(), m_concurrentCount, "--");
        }
    }
    if (!line.empty()) LogHelper::logWithLevel(LogHelper::kInfo, kAsyncConcurrentTaskTag, line);
    doTask();
}

void AsyncConcurrentTask::doTask() {
    m_queue->post([weakSelf = weak_from_this()] {
        if (const auto self = weakSelf.lock())
            BlockOperationHelper::runGuarded([&] { self->startStep(); }, __FILE__, __LINE__,
                                             GlobalExceptionHandler::sharedInstance().get());
    });
}

void AsyncConcurrentTask::startStep() {
    std::vector<RunnableTask::Block> blocks;
    std::vector<std::string> lines;
    {
        std::lock_guard guard(m_lock);
        for (const auto& task : m_requestTask) {
            if (m_concurrentCount >= m_maxConcurrentCount) break;
            if (task->isRunning()) continue;
            blocks.push_back(task->begin());
            ++m_concurrentCount;
            lines.push_back(countLine("begin", task->info(), m_concurrentCount, "++"));
        }
    }
    logAll(lines);
    // Each block gets its own guarded run, so one that throws does not keep
    // the others from starting; its job keeps its slot until the time-out.
    for (const auto& block : blocks)
        if (block)
            BlockOperationHelper::runGuarded(block, __FILE__, __LINE__,
                                             GlobalExceptionHandler::sharedInstance().get());
}

void AsyncConcurrentTask::removeTimeoutTask() {
    std::vector<std::string> lines;
    {
        std::lock_guard guard(m_lock);
        std::vector<std::shared_ptr<RunnableTask>> timedOut;
        for (const auto& task : m_requestTask)
            if (task->isRunning() && task->isTimeout()) timedOut.push_back(task);
        // The list changes only after the walk over it.
        for (const auto& task : timedOut) {
            m_requestTask.erase(std::find(m_requestTask.begin(), m_requestTask.end(), task));
            --m_concurrentCount;
            lines.push_back(countLine("timeout &remove", task->info(), m_concurrentCount, "--"));
        }
    }
    logAll(lines);
}

void AsyncConcurrentTask::startTimer() {
    std::lock_guard guard(m_lock);
    if (m_hasTimer) return;
    m_hasTimer = true;
    scheduleTickLocked(m_clock->now() + kTickInterval);
}

void AsyncConcurrentTask::stopTimer() {
    std::lock_guard guard(m_lock);
    stopTimerLocked();
}

void AsyncConcurrentTask::stopTimerLocked() {
    if (m_timerId != 0) m_clock->cancel(m_timerId);
    m_timerId = 0;
    m_hasTimer = false;
    ++m_timerGeneration;
}

void AsyncConcurrentTask::scheduleTickLocked(Clock::TimePoint deadline) {
    const std::uint64_t generation = m_timerGeneration;
    m_timerId = m_clock->schedule(deadline, [weakSelf = weak_from_this(), generation, deadline] {
        const auto self = weakSelf.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->m_lock);
            if (!self->m_hasTimer || self->m_timerGeneration != generation) return;
            // A firing that came late (a busy machine) skips the beats it missed.
            Clock::TimePoint next = deadline + kTickInterval;
            const Clock::TimePoint now = self->m_clock->now();
            while (next <= now) next += kTickInterval;
            self->scheduleTickLocked(next);
        }
        self->m_queue->post([weakSelf, generation] {
            if (const auto self = weakSelf.lock()) self->tick(generation);
        });
    });
}

void AsyncConcurrentTask::tick(std::uint64_t generation) {
    BlockOperationHelper::runGuarded(
        [&] {
            removeTimeoutTask();
            std::lock_guard guard(m_lock);
            if (!m_hasTimer || m_timerGeneration != generation) return;
            if (m_requestTask.empty())
                stopTimerLocked();
            else
                doTask();
        },
        __FILE__, __LINE__, GlobalExceptionHandler::sharedInstance().get());
}

std::int64_t AsyncConcurrentTask::concurrentCount() const {
    std::lock_guard guard(m_lock);
    return m_concurrentCount;
}

std::vector<std::shared_ptr<RunnableTask>> AsyncConcurrentTask::requestTask() const {
    std::lock_guard guard(m_lock);
    return m_requestTask;
}

bool AsyncConcurrentTask::hasTimer() const {
    std::lock_guard guard(m_lock);
    return m_hasTimer;
}

}  // namespace ko
