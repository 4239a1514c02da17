// ko::ThreadStack: the call stack of another thread of this process, as text.
//
// The caller names a thread by its kernel thread id (currentThreadId() taken
// on that thread earlier). A real-time signal asks that thread to record its
// own return addresses (backtrace()) into a slot prepared beforehand; the
// caller waits a bounded time for them and symbolises them itself, so the
// signalled thread does nothing but copy addresses. The answer is empty when
// the thread is gone, blocks the signal or does not answer in time.
//
// One capture runs at a time in the process; concurrent callers queue.
//
// Thread affinity: any thread; a thread asking for its own stack gets it
// directly, without a signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ko {

class ThreadStack {
public:
    ThreadStack() = delete;

    // The calling thread's kernel id (gettid()).
    static std::int64_t currentThreadId();

    // The stack of thread `threadId` of this process, one frame per line
    // (innermost first, as exceptions show theirs), or "" when it cannot be had.
    static std::string callStackOfThread(std::int64_t threadId,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    // The calling thread's own stack in the same form.
    static std::string currentCallStack();
};

}  // namespace ko
