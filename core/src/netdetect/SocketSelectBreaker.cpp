// The break pipe of the checkers' readiness wait. A broken breaker holds
// exactly one byte in its pipe, so breaking twice writes once and one Clear
// empties it.
#include "netdetect/SocketSelectBreaker.h"

#include "netdetect/SocketUtil.h"

#include <fcntl.h>
#include <unistd.h>

namespace kocore::netchecker {

SocketSelectBreaker::SocketSelectBreaker() {
    ReCreate();
}

SocketSelectBreaker::~SocketSelectBreaker() {
    Close();
}

bool SocketSelectBreaker::ReCreate() {
    m_pipe[0] = m_pipe[1] = -1;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0 || socket_set_nobio(ends[0]) < 0 || socket_set_nobio(ends[1]) < 0) {
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
        m_created = false;
        return false;
    }
    m_pipe[0] = ends[0];
    m_pipe[1] = ends[1];
    m_created = true;
    return true;
}

void SocketSelectBreaker::Close() {
    std::lock_guard lock(m_mutex);
    m_broken = true;
    for (int i : {1, 0}) {
        if (m_pipe[i] >= 0) ::close(m_pipe[i]);
        m_pipe[i] = -1;
    }
}

bool SocketSelectBreaker::Break() {
    std::lock_guard lock(m_mutex);
    if (m_broken) return true;
    const char byte = '1';
    if (::write(m_pipe[1], &byte, 1) != 1) return false;
    m_broken = true;
    return true;
}

bool SocketSelectBreaker::Clear() {
    std::lock_guard lock(m_mutex);
    char buffer[128];
    if (::read(m_pipe[0], buffer, sizeof buffer) < 0) return false;
    m_broken = false;
    return true;
}

}  // namespace kocore::netchecker
