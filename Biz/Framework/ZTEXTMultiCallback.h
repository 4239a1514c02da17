// ko::ZTEXTMultiCallback: joins several asynchronous sub-calls into one result
// callback.
//
// The caller starts each sub-call through asyncFunction(); each sub-call calls
// signal() once when it ends. setResultCallback() closes the collection: later
// asyncFunction() blocks are ignored, and the result callback runs as soon as
// every started sub-call has signalled (at once when they all already have, or
// when none was started). The sub-calls may mark a failure with setERR() for
// the result callback to read. An object is used once.
//
//   collecting ──setResultCallback──► waiting ──last signal──► done
//        └────────setResultCallback when all signalled──────────┘
//
// Thread affinity: every member is safe from any thread. asyncFunction() runs
// its block on the calling thread; the result callback runs at most once, on
// the thread whose signal() or setResultCallback() completed the count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ko {

class ZTEXTMultiCallback {
public:
    using Block = std::function<void()>;

    ZTEXTMultiCallback() = default;
    ZTEXTMultiCallback(const ZTEXTMultiCallback&) = delete;
    ZTEXTMultiCallback& operator=(const ZTEXTMultiCallback&) = delete;

    // Counts one more sub-call and runs the block (which starts it) at once,
    // unless the result callback has been set: then the block is not run.
    void asyncFunction(const Block& block);
    // One sub-call has ended.
    void signal();
    // Sets the result callback (an empty one sets nothing) and tests for completion.
    void setResultCallback(Block callback);

    bool ERR() const { return m_err.load(); }
    void setERR(bool err) { m_err.store(err); }

    std::int64_t totalCallbackNum() const { return m_totalCallbackNum.load(); }
    std::int64_t finishCallbackNum() const { return m_finishCallbackNum.load(); }

private:
    static std::int64_t atomicAdd(std::atomic<std::int64_t>& counter, std::int64_t amount);
    // Calls and clears the result callback once the counts are equal.
    void testFinish();

    std::atomic<std::int64_t> m_totalCallbackNum{0};
    std::atomic<std::int64_t> m_finishCallbackNum{0};
    std::atomic<bool> m_err{false};

    std::mutex m_lock;  // makes the completion test and the clearing one step
    Block m_innerResultCallback;
    bool m_closed = false;  // a result callback was set: no new sub-calls
};

}  // namespace ko
