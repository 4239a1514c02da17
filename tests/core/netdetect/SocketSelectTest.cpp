// The checkers' socket toolkit: the break pipe, the poll wait and its report
// into a second wait, and the socket option helpers on real descriptors.
#include "netdetect/SocketSelect.h"
#include "netdetect/SocketSelectBreaker.h"
#include "netdetect/SocketUtil.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace kocore::netchecker {
namespace {

// Both ends of a connected stream socket pair, closed on destruction.
struct SocketPairFixture {
    SocketPairFixture() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
    ~SocketPairFixture() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

TEST(SocketSelectBreakerTest, BreakWritesOnceAndClearEmptiesThePipe) {
    SocketSelectBreaker breaker;
    ASSERT_TRUE(breaker.IsCreateSuc());
    EXPECT_FALSE(breaker.IsBreak());
    EXPECT_TRUE(breaker.Break());
    EXPECT_TRUE(breaker.Break());  // already broken: nothing written
    EXPECT_TRUE(breaker.IsBreak());
    int pending = 0;
    ASSERT_EQ(socket_get_nread(breaker.BreakerFD(), &pending), 0);
    EXPECT_EQ(pending, 1);

    EXPECT_TRUE(breaker.Clear());
    EXPECT_FALSE(breaker.IsBreak());
    EXPECT_FALSE(breaker.Clear());  // nothing left to read: the read fails
    EXPECT_FALSE(breaker.IsBreak());
}

TEST(SocketSelectBreakerTest, CloseMarksBrokenAndReleasesTheEnds) {
    SocketSelectBreaker breaker;
    breaker.Close();
    EXPECT_TRUE(breaker.IsBreak());
    EXPECT_EQ(breaker.BreakerFD(), -1);
    EXPECT_TRUE(breaker.ReCreate());
    EXPECT_GE(breaker.BreakerFD(), 0);
}

TEST(SocketSelectTest, ReportsReadableWritableAndTimeout) {
    SocketPairFixture pair;
    SocketSelectBreaker breaker;
    SocketSelect select(breaker);
    select.PreSelect();
    select.Read_FD_SET(pair.fds[0]);
    select.Exception_FD_SET(pair.fds[0]);
    EXPECT_EQ(select.Select(0), 0);  // nothing to read yet
    EXPECT_FALSE(select.Read_FD_ISSET(pair.fds[0]));

    ASSERT_EQ(::write(pair.fds[1], "x", 1), 1);
    select.PreSelect();
    select.Read_FD_SET(pair.fds[0]);
    select.Write_FD_SET(pair.fds[0]);
    EXPECT_EQ(select.Select(1000), 1);
    EXPECT_TRUE(select.Read_FD_ISSET(pair.fds[0]));
    EXPECT_TRUE(select.Write_FD_ISSET(pair.fds[0]));
    EXPECT_FALSE(select.Exception_FD_ISSET(pair.fds[0]));
    EXPECT_FALSE(select.Read_FD_ISSET(pair.fds[1]));  // not watched
    EXPECT_FALSE(select.IsBreak());
}

TEST(SocketSelectTest, BreakEndsAnUnlimitedWaitAndAutoClearDrainsIt) {
    SocketPairFixture pair;
    SocketSelectBreaker breaker;
    SocketSelect select(breaker, true);
    select.PreSelect();
    select.Read_FD_SET(pair.fds[0]);
    ASSERT_TRUE(breaker.Break());
    EXPECT_EQ(select.Select(), 1);
    EXPECT_TRUE(select.IsBreak());
    EXPECT_FALSE(select.IsException());
    EXPECT_FALSE(breaker.IsBreak());  // auto-clear
}

TEST(SocketSelectTest, ReportCopiesTheOutcomeIntoAWaitOnTheSameDescriptors) {
    SocketPairFixture pair;
    ASSERT_EQ(::write(pair.fds[1], "x", 1), 1);
    SocketSelectBreaker breakerA, breakerB;
    SocketSelect a(breakerA), b(breakerB);
    for (SocketSelect* s : {&a, &b}) {
        s->PreSelect();
        s->Read_FD_SET(pair.fds[0]);
    }
    ASSERT_EQ(a.Select(1000), 1);
    EXPECT_TRUE(a.Report(b, 1000));
    EXPECT_TRUE(b.Read_FD_ISSET(pair.fds[0]));

    // Nothing of a's outcome applies to a wait on another descriptor.
    SocketSelect c(breakerB);
    c.PreSelect();
    c.Read_FD_SET(pair.fds[1]);
    EXPECT_FALSE(a.Report(c, 1000));
    // A zero time-out with an empty outcome is reported as empty.
    SocketSelect d(breakerA), e(breakerB);
    d.PreSelect();
    e.PreSelect();
    d.Read_FD_SET(pair.fds[1]);
    e.Read_FD_SET(pair.fds[1]);
    ASSERT_EQ(d.Select(0), 0);
    EXPECT_TRUE(d.Report(e, 0));
}

TEST(SocketUtilTest, NoNetworkMeansNetworkDownOrUnreachable) {
    const struct {
        int error;
        bool noNetwork;
    } cases[] = {{ENETDOWN, true},         {ENETUNREACH, true}, {ENETDOWN - 1, false},
                 {ENETUNREACH + 1, false}, {0, false},          {ECONNREFUSED, false}};
    for (const auto& c : cases) EXPECT_EQ(socket_isnonetwork(c.error), c.noNetwork) << c.error;
}

TEST(SocketUtilTest, OptionHelpersOnATcpSocket) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(socket_set_nobio(fd), 0);
    EXPECT_EQ(socket_disable_nagle(fd, 1), 0);
    EXPECT_EQ(socket_reuseaddr(fd, 1), 0);
    EXPECT_EQ(socket_fix_tcp_mss(fd), 0);
    int mss = 0;
    EXPECT_EQ(socket_get_tcp_mss(fd, &mss), 0);
    EXPECT_GT(mss, 0);
    EXPECT_EQ(socket_get_tcp_mss(fd, nullptr), -1);
    EXPECT_NE(socket_ipv6only(fd, 0), 0);  // an IPv4 socket has no such option
    EXPECT_EQ(socket_error(fd), 0);
    EXPECT_EQ(socket_error(-1), EBADF);
    ::close(fd);
}

TEST(SocketUtilTest, ByteCountsOfAConnectedPair) {
    SocketPairFixture pair;
    ASSERT_EQ(::write(pair.fds[1], "abc", 3), 3);
    EXPECT_EQ(socket_nread(pair.fds[0]), 3);
    int count = -1;
    EXPECT_EQ(socket_get_nread(pair.fds[0], &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_GE(socket_nwrite(pair.fds[1]), 0);
    EXPECT_EQ(socket_nread(-1), -1);
}

}  // namespace
}  // namespace kocore::netchecker
