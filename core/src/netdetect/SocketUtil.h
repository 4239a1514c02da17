// One-line socket option helpers of the network checkers, namespace
// kocore::netchecker. Each takes the descriptor first and returns what the
// system call returned (0, or -1 with errno set) unless stated otherwise.
// Plain functions, safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

namespace kocore::netchecker {

// Adds O_NONBLOCK to the descriptor's status flags.
int socket_set_nobio(int fd);
// TCP_MAXSEG: set, read (-1 for a null pointer) and set to 1400.
int socket_set_tcp_mss(int fd, int size);
int socket_get_tcp_mss(int fd, int* size);
int socket_fix_tcp_mss(int fd);
// TCP_NODELAY to the value.
int socket_disable_nagle(int fd, int value);
// The socket's pending error (SO_ERROR); errno when the query itself fails.
int socket_error(int fd);
// True for the error numbers that mean "no network": ENETDOWN, ENETUNREACH.
bool socket_isnonetwork(int error);
// SO_REUSEADDR to the value.
int socket_reuseaddr(int fd, int value);
// Bytes written but not yet sent (SIOCOUTQ) and bytes ready to read
// (FIONREAD), into the int; the query's result.
int socket_get_nwrite(int fd, int* count);
int socket_get_nread(int fd, int* count);
// The same counts as return values; -1 when the query fails.
int socket_nwrite(int fd);
int socket_nread(int fd);
// IPV6_V6ONLY to the value (fails on an IPv4 socket).
int socket_ipv6only(int fd, int value);

}  // namespace kocore::netchecker
