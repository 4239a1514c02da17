// Capturing another thread's stack with a signal.
//
// The handler may only do async-signal-safe work: it claims the pending slot
// with one atomic exchange, calls backtrace() (made safe by calling it once
// beforehand, which loads the unwinder outside any handler) and posts a
// semaphore. Slots are allocated by the caller before the signal is sent, so
// the handler never allocates. When the caller gives up before the handler
// has claimed the slot, it takes the slot back and frees it; when the handler
// has claimed it but not finished, the slot is left to the handler and never
// freed (a few hundred bytes, only when a thread stalls inside its handler).
#include "platform/ThreadStack.h"

#include "platform/Exception.h"

#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

namespace ko {

namespace {

constexpr int kMaxFrames = 64;
// How many of the innermost frames belong to the handler and the signal
// trampoline rather than to the interrupted code.
constexpr int kHandlerFrames = 2;

struct ThreadStackSlot {
    pid_t threadId = 0;
    int count = 0;
    void* frames[kMaxFrames] = {};
    sem_t done;
};

std::atomic<ThreadStackSlot*> g_pendingSlot{nullptr};

int threadStackSignal() {
    return SIGRTMIN + 3;
}

void threadStackHandler(int) {
    const int savedErrno = errno;
    ThreadStackSlot* slot = g_pendingSlot.exchange(nullptr);
    if (slot) {
        if (static_cast<pid_t>(::syscall(SYS_gettid)) == slot->threadId)
            slot->count = ::backtrace(slot->frames, kMaxFrames);
        ::sem_post(&slot->done);
    }
    errno = savedErrno;
}

std::mutex& captureLock() {
    static std::mutex lock;
    return lock;
}

bool installHandler() {
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = &threadStackHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(threadStackSignal(), &action, nullptr) == 0;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

timespec deadlineAfter(std::chrono::milliseconds timeout) {
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    const auto total = static_cast<long long>(deadline.tv_nsec) + timeout.count() * 1'000'000LL;
    deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
    return deadline;
}

bool waitFor(sem_t* semaphore, std::chrono::milliseconds timeout) {
    const timespec deadline = deadlineAfter(timeout);
    while (::sem_timedwait(semaphore, &deadline) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::int64_t ThreadStack::currentThreadId() {
    return static_cast<std::int64_t>(::syscall(SYS_gettid));
}

std::string ThreadStack::currentCallStack() {
    std::vector<void*> frames(kMaxFrames);
    const int count = ::backtrace(frames.data(), kMaxFrames);
    frames.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    if (!frames.empty()) frames.erase(frames.begin());  // this function
    return joinLines(Exception::symbolsForFrames(frames));
}

std::string ThreadStack::callStackOfThread(std::int64_t threadId, std::chrono::milliseconds timeout) {
    if (threadId <= 0) return {};
    if (threadId == currentThreadId()) return currentCallStack();
    static const bool installed = installHandler();
    if (!installed) return {};

    std::lock_guard lock(captureLock());
    auto* slot = new ThreadStackSlot;
    slot->threadId = static_cast<pid_t>(threadId);
    ::sem_init(&slot->done, 0, 0);
    g_pendingSlot.store(slot);

    bool answered = false;
    if (::syscall(SYS_tgkill, ::getpid(), slot->threadId, threadStackSignal()) == 0)
        answered = waitFor(&slot->done, timeout);
    if (!answered) {
        ThreadStackSlot* expected = slot;
        if (!g_pendingSlot.compare_exchange_strong(expected, nullptr)) {
            // The handler holds the slot: give it a moment, else leave the slot to it.
            if (!waitFor(&slot->done, std::chrono::milliseconds(100))) return {};
        }
        ::sem_destroy(&slot->done);
        delete slot;
        return {};
    }
    std::vector<void*> frames;
    if (slot->count > kHandlerFrames)
        frames.assign(slot->frames + kHandlerFrames, slot->frames + slot->count);
    ::sem_destroy(&slot->done);
    delete slot;
    return joinLines(Exception::symbolsForFrames(frames));
}

}  // namespace ko
