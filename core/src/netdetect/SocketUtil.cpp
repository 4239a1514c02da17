// Socket option helpers for the ping and connect checkers. The byte counts
// that other systems offer as socket options (bytes unsent, bytes unread) are
// the SIOCOUTQ and FIONREAD queries here; "no network" is the pair ENETDOWN,
// ENETUNREACH.
#include "netdetect/SocketUtil.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace kocore::netchecker {
namespace {

int setInt(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

int socket_set_nobio(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return flags;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int socket_set_tcp_mss(int fd, int size) {
    return setInt(fd, IPPROTO_TCP, TCP_MAXSEG, size);
}

int socket_get_tcp_mss(int fd, int* size) {
    if (!size) return -1;
    socklen_t length = sizeof *size;
    return getsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, size, &length);
}

int socket_fix_tcp_mss(int fd) {
    return socket_set_tcp_mss(fd, 1400);
}

int socket_disable_nagle(int fd, int value) {
    return setInt(fd, IPPROTO_TCP, TCP_NODELAY, value);
}

int socket_error(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

bool socket_isnonetwork(int error) {
    return error == ENETDOWN || error == ENETUNREACH;
}

int socket_reuseaddr(int fd, int value) {
    return setInt(fd, SOL_SOCKET, SO_REUSEADDR, value);
}

int socket_get_nwrite(int fd, int* count) {
    return ioctl(fd, SIOCOUTQ, count);
}

int socket_get_nread(int fd, int* count) {
    return ioctl(fd, FIONREAD, count);
}

int socket_nwrite(int fd) {
    int count = 0;
    const int result = socket_get_nwrite(fd, &count);
    return result < 0 ? result : count;
}

int socket_nread(int fd) {
    int count = 0;
    const int result = socket_get_nread(fd, &count);
    return result < 0 ? result : count;
}

int socket_ipv6only(int fd, int value) {
    return setInt(fd, IPPROTO_IPV6, IPV6_V6ONLY, value);
}

}  // namespace kocore::netchecker
