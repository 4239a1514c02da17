// The readiness wait of the ping checker. The breaker's read end is always
// the first entry, so a wait can be ended from another thread; with auto-clear
// each wait drains the breaker afterwards, so one break ends one wait.
#include "netdetect/SocketSelect.h"

#include <cerrno>

namespace kocore::netchecker {

SocketSelect::SocketSelect(SocketSelectBreaker& breaker, bool autoClear)
    : m_breaker(breaker), m_autoClear(autoClear) {}

void SocketSelect::PreSelect() {
    m_fds.clear();
    m_fds.push_back(pollfd{m_breaker.BreakerFD(), POLLIN | POLLPRI | POLLERR, 0});
    m_ret = 0;
    m_errno = 0;
}

void SocketSelect::add(int fd, short events) {
    for (pollfd& entry : m_fds) {
        if (entry.fd == fd) {
            entry.events = static_cast<short>(entry.events | events);
            return;
        }
    }
    m_fds.push_back(pollfd{fd, events, 0});
}

void SocketSelect::Read_FD_SET(int fd) {
    add(fd, POLLIN | POLLERR);
}

void SocketSelect::Write_FD_SET(int fd) {
    add(fd, POLLOUT | POLLERR);
}

void SocketSelect::Exception_FD_SET(int fd) {
    add(fd, POLLERR);
}

int SocketSelect::Select() {
    return Select(-1);
}

int SocketSelect::Select(int timeoutMs) {
    m_ret = ::poll(m_fds.data(), m_fds.size(), timeoutMs);
    if (m_ret < 0) m_errno = errno;
    if (m_autoClear) m_breaker.Clear();
    return m_ret;
}

short SocketSelect::returned(int fd) const {
    for (const pollfd& entry : m_fds)
        if (entry.fd == fd) return entry.revents;
    return 0;
}

int SocketSelect::Read_FD_ISSET(int fd) const {
    return returned(fd) & (POLLIN | POLLHUP);
}

int SocketSelect::Write_FD_ISSET(int fd) const {
    return returned(fd) & POLLOUT;
}

int SocketSelect::Exception_FD_ISSET(int fd) const {
    return returned(fd) & (POLLERR | POLLNVAL);
}

bool SocketSelect::IsException() const {
    return !m_fds.empty() && (m_fds.front().revents & (POLLERR | POLLNVAL)) != 0;
}

bool SocketSelect::IsBreak() const {
    return !m_fds.empty() && (m_fds.front().revents & POLLIN) != 0;
}

bool SocketSelect::Report(SocketSelect& other, long long timeout) {
    int count = other.m_breaker.IsBreak() ? 1 : 0;
    for (const pollfd& mine : m_fds) {
        if (mine.revents == 0) continue;
        for (pollfd& theirs : other.m_fds) {
            if (theirs.fd == mine.fd && theirs.events == mine.events) {
                theirs.revents = mine.revents;
                ++count;
            }
        }
    }
    if (m_ret < 0) {
        other.m_ret = m_ret;
    } else if (timeout <= 0 && m_ret == 0) {
        other.m_ret = 0;
    } else if (count == 0) {
        return false;
    } else {
        other.m_ret = m_ret == 0 ? 1 : m_ret;
    }
    other.m_errno = m_errno;
    if (other.m_autoClear) other.m_breaker.Clear();
    return true;
}

}  // namespace kocore::netchecker
