// Serial queues on the shared pool.
//
// A queue is a list of blocks and a `scheduled` flag. The first block submitted
// to an idle queue posts one drain job to the WorkerPool; the drain runs blocks
// in order, a batch at a time (so one busy queue cannot hold a worker for
// ever), and posts itself again while blocks remain. At most one drain exists
// per queue, which is what makes the queue serial.
//
// sync() takes a shortcut GCD also takes: when the queue is idle the caller
// holds it (sets `scheduled`) and runs the block on its own thread, so most
// synchronous hops cost no thread switch; otherwise it queues the block and
// waits. A sync onto a queue the calling thread already holds (its current
// queue, or one further out in a chain of in-place syncs) would wait for
// itself for ever; it runs the block in place and logs an error instead.
//
// Destruction marks the core dead, takes its pending blocks and cancels its
// timers; drain jobs and timers that still hold the core then find it dead.
#include "platform/SerialQueue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>

#include "platform/MainQueue.h"
#include "platform/PlatformLog.h"
#include "platform/WorkerPool.h"
#include "platform/detail/QueueCore.h"

namespace ko {
namespace detail {

namespace {

constexpr const char* kSerialQueueTag = "SerialQueue";
constexpr int kDrainBatch = 64;  // blocks run per drain job before the queue yields its worker

void postToPool(std::function<void()> job) {
    WorkerPool::shared().post(std::move(job));
}

}  // namespace

ThreadContext& threadContext() {
    thread_local ThreadContext context;
    return context;
}

bool isHeldByCallingThread(const QueueCore* core) {
    for (const ThreadContext* c = &threadContext(); c; c = c->outer)
        if (c->queue == core) return true;
    return false;
}

void runLoggingExceptions(const std::function<void()>& block, const std::string& where) {
    try {
        block();
    } catch (const std::exception& e) {
        PlatformLog::error(kSerialQueueTag, "a block on \"" + where + "\" threw: " + e.what());
    } catch (...) {
        PlatformLog::error(kSerialQueueTag, "a block on \"" + where + "\" threw a non-standard exception");
    }
}

QueueCore::Block QueueCore::takeFrontLocked() {
    Block block = std::move(pending[head]);
    if (++head == pending.size()) {
        pending.clear();
        head = 0;
    } else if (head >= 64 && head * 2 >= pending.size()) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    return block;
}

bool QueueCore::enqueue(Block& block) {
    {
        std::lock_guard guard(lock);
        if (dead) return false;
        pending.push_back(std::move(block));
        if (scheduled) return true;
        scheduled = true;
    }
    scheduler([self = shared_from_this()] { self->drain(); });
    return true;
}

void QueueCore::drain() {
    ContextScope scope({this, nullptr});
    for (int i = 0; i < kDrainBatch; ++i) {
        Block block;
        {
            std::lock_guard guard(lock);
            if (dead || !hasPendingLocked()) {
                scheduled = false;
                return;
            }
            block = takeFrontLocked();
        }
        runLoggingExceptions(block, label);
    }
    {
        std::lock_guard guard(lock);
        if (dead || !hasPendingLocked()) {
            scheduled = false;
            return;
        }
    }
    scheduler([self = shared_from_this()] { self->drain(); });
}

void QueueCore::releaseHold() {
    {
        std::lock_guard guard(lock);
        if (dead || !hasPendingLocked()) {
            scheduled = false;
            return;
        }
    }
    // Blocks arrived while the caller held the queue: they were queued, not posted.
    scheduler([self = shared_from_this()] { self->drain(); });
}

void QueueCore::kill(std::vector<Block>& blocks, std::vector<Timer>& cancelled) {
    std::lock_guard guard(lock);
    dead = true;
    blocks.swap(pending);
    head = 0;
    cancelled.swap(timers);
}

namespace {

// The hand-back between a synchronous caller and its queued block. The block
// holds a Guard; whether it ran or the queue dropped it, destroying the last
// copy of the Guard releases the caller.
struct SyncWaiter {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool ran = false;
    std::exception_ptr error;

    void finish() {
        std::lock_guard guard(lock);
        done = true;
        finished.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock);
        finished.wait(guard, [this] { return done; });
    }
};

struct SyncGuard {
    explicit SyncGuard(std::shared_ptr<SyncWaiter> w) : waiter(std::move(w)) {}
    ~SyncGuard() { waiter->finish(); }
    SyncGuard(const SyncGuard&) = delete;
    SyncGuard& operator=(const SyncGuard&) = delete;
    const std::shared_ptr<SyncWaiter> waiter;
};

}  // namespace
}  // namespace detail

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label, std::shared_ptr<Clock> clock) {
    auto core =
        std::make_shared<detail::QueueCore>(std::move(label), std::move(clock), false, &detail::postToPool);
    auto queue = std::make_shared<SerialQueue>(PassKey{}, core);
    core->owner = queue;
    return queue;
}

SerialQueue::SerialQueue(PassKey, std::shared_ptr<detail::QueueCore> core) : m_core(std::move(core)) {}

SerialQueue::~SerialQueue() {
    std::vector<Block> dropped;
    std::vector<detail::QueueCore::Timer> timers;
    m_core->kill(dropped, timers);
    for (const auto& timer : timers)
        if (timer.id != 0) timer.clock->cancel(timer.id);
    // `dropped` goes last, here: captures are destroyed without any queue lock held.
}

const std::string& SerialQueue::label() const {
    return m_core->label;
}

void SerialQueue::async(Block block) {
    if (isCurrent()) {
        detail::ContextScope scope({m_core.get(), nullptr});
        detail::runLoggingExceptions(block, m_core->label);
        return;
    }
    m_core->enqueue(block);
}

void SerialQueue::post(Block block) {
    m_core->enqueue(block);
}

void SerialQueue::sync(const Block& block) {
    if (isCurrent() || detail::isHeldByCallingThread(m_core.get())) {
        PlatformLog::error(detail::kSerialQueueTag,
                           "sync onto queue \"" + m_core->label +
                               "\" from a block it is running: running the block in place");
        detail::ContextScope scope({m_core.get(), nullptr});
        block();
        return;
    }
    if (!m_core->isMain) {
        bool held = false;
        {
            std::lock_guard guard(m_core->lock);
            if (!m_core->dead && !m_core->scheduled && !m_core->hasPendingLocked())
                held = m_core->scheduled = true;
        }
        if (held) {
            struct Release {
                detail::QueueCore* core;
                ~Release() { core->releaseHold(); }
            } release{m_core.get()};
            detail::ContextScope scope({m_core.get(), nullptr});
            block();
            return;
        }
    }
    auto waiter = std::make_shared<detail::SyncWaiter>();
    {
        auto guard = std::make_shared<detail::SyncGuard>(waiter);
        Block wrapper = [guard, &block] {
            try {
                block();
            } catch (...) {
                guard->waiter->error = std::current_exception();
            }
            guard->waiter->ran = true;
        };
        m_core->enqueue(wrapper);
    }  // from here only the queued copy holds the guard
    waiter->wait();
    if (waiter->error) std::rethrow_exception(waiter->error);
    if (!waiter->ran)
        PlatformLog::error(detail::kSerialQueueTag,
                           "sync onto queue \"" + m_core->label + "\": the queue was destroyed first");
}

void SerialQueue::after(Clock::Duration delay, Block block) {
    if (delay <= Clock::Duration::zero()) {
        post(std::move(block));
        return;
    }
    std::shared_ptr<Clock> timerClock = clock();
    std::uint64_t seq = 0;
    {
        std::lock_guard guard(m_core->lock);
        if (m_core->dead) return;
        seq = m_core->nextTimerSeq++;
        m_core->timers.push_back({seq, timerClock, 0});
    }
    std::weak_ptr<detail::QueueCore> weak = m_core;
    const Clock::TimerId id =
        timerClock->scheduleAfter(delay, [weak, seq, block = std::move(block)]() mutable {
            auto core = weak.lock();
            if (!core) return;
            {
                std::lock_guard guard(core->lock);
                std::erase_if(core->timers, [seq](const auto& t) { return t.seq == seq; });
            }
            core->enqueue(block);
        });
    std::lock_guard guard(m_core->lock);
    for (auto& timer : m_core->timers)
        if (timer.seq == seq) timer.id = id;
}

bool SerialQueue::isCurrent() const {
    if (m_core->isMain) return MainQueue::isMainThread();
    return detail::threadContext().queue == m_core.get();
}

std::shared_ptr<Clock> SerialQueue::clock() const {
    return m_core->clock ? m_core->clock : Clock::defaultClock();
}

std::shared_ptr<SerialQueue> SerialQueue::current() {
    if (const detail::QueueCore* core = detail::threadContext().queue) return core->owner.lock();
    if (MainQueue::isMainThread()) return MainQueue::queue();
    return nullptr;
}

std::string SerialQueue::currentLabel() {
    const detail::ThreadContext& context = detail::threadContext();
    if (context.queue) return context.queue->label;
    if (context.operationQueueName) return *context.operationQueueName;
    if (MainQueue::isMainThread()) return MainQueue::queue()->label();
    return "thread " + std::to_string(static_cast<long>(syscall(SYS_gettid)));
}

std::shared_ptr<SerialQueue> SerialQueue::createMain(std::string label) {
    auto core =
        std::make_shared<detail::QueueCore>(std::move(label), nullptr, true, &MainQueue::scheduleDrain);
    auto queue = std::make_shared<SerialQueue>(PassKey{}, core);
    core->owner = queue;
    return queue;
}

}  // namespace ko
