// SocketSelectBreaker: a pipe whose read end sits in a readiness wait, so that
// another thread can end the wait early by writing one byte.
//
// Thread affinity: the owner's thread; Break and Clear are safe from any thread
// (they take the breaker's mutex).
#pragma once

#include <mutex>

namespace kocore::netchecker {

// Owned by one waiter; Break and Clear are safe from any thread (they take the
// breaker's mutex), the rest belong to the owner's thread.
class SocketSelectBreaker {
public:
    SocketSelectBreaker();
    ~SocketSelectBreaker();
    SocketSelectBreaker(const SocketSelectBreaker&) = delete;
    SocketSelectBreaker& operator=(const SocketSelectBreaker&) = delete;

    // Makes a new non-blocking pipe (the old descriptors are forgotten, not
    // closed); false, with both ends -1, when that fails.
    bool ReCreate();
    // Marks the breaker broken and closes both ends.
    void Close();
    // Writes one byte unless already broken; false when the write failed.
    bool Break();
    // Drains the pipe and clears the broken flag; false when the read failed
    // (nothing to read included), the flag unchanged.
    bool Clear();

    bool IsCreateSuc() const { return m_created; }
    // The read end, the descriptor a wait watches.
    int BreakerFD() const { return m_pipe[0]; }
    bool IsBreak() const { return m_broken; }

private:
    int m_pipe[2] = {-1, -1};  // read end, write end
    bool m_created = true;
    bool m_broken = false;
    std::mutex m_mutex;
};

}  // namespace kocore::netchecker
