// SocketSelect: one readiness wait over poll for a set of descriptors plus
// the read end of a SocketSelectBreaker.
//
// Thread affinity: one thread at a time; another thread ends a wait only
// through the breaker.
#pragma once

#include "netdetect/SocketSelectBreaker.h"

#include <poll.h>

#include <vector>

namespace kocore::netchecker {

// Used by one thread at a time; another thread may end a wait only through the
// breaker's Break.
class SocketSelect {
public:
    // autoClear: every Select drains the breaker afterwards.
    SocketSelect(SocketSelectBreaker& breaker, bool autoClear = false);
    virtual ~SocketSelect() = default;

    // Starts a new set holding only the breaker; forgets the last outcome.
    void PreSelect();
    // Watch a descriptor for input, output or errors (errors always included).
    void Read_FD_SET(int fd);
    void Write_FD_SET(int fd);
    void Exception_FD_SET(int fd);

    // Waits without a limit.
    virtual int Select();
    // Waits up to timeoutMs milliseconds (-1: no limit); poll's result.
    virtual int Select(int timeoutMs);

    // Non-zero when the last wait found the descriptor ready that way.
    int Read_FD_ISSET(int fd) const;
    int Write_FD_ISSET(int fd) const;
    int Exception_FD_ISSET(int fd) const;
    // The breaker failed, or was broken, in the last wait.
    bool IsException() const;
    bool IsBreak() const;
    int Errno() const { return m_errno; }
    SocketSelectBreaker& Breaker() { return m_breaker; }

    // Copies this wait's outcome into `other`, which watches the same
    // descriptors; false (other unchanged) when nothing of it applies there.
    bool Report(SocketSelect& other, long long timeout);

private:
    void add(int fd, short events);
    short returned(int fd) const;

    SocketSelectBreaker& m_breaker;
    std::vector<pollfd> m_fds;
    int m_ret = 0;
    int m_errno = 0;
    bool m_autoClear;
};

}  // namespace kocore::netchecker
