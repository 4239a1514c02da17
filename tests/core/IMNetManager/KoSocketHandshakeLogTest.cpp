// The handshake's log lines as a real socket link writes them against the
// loopback IM server: the time of day and the server on the begin, S2, S3 and
// S4 lines, and exactly one S1 line, which names the server only without a
// session block.
#include "ImServer.h"
#include "RsaHandshakeServer.h"
#include "core/CoreLogCapture.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The step lines of the handshake ("begin login", "S1----->", "S2 <-----",
// ...), in the order written; the debug lines ("S1 session block", "S2:")
// are left out.
std::vector<std::string> handshakeLogLines(const kotest::CoreLogCapture& log) {
    static const std::regex step(R"(^(\[[^\]]*\] )?(S[1-4](-|\(| <)|begin login))");
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (std::regex_search(line, step)) out.push_back(line);
    return out;
}

// A time of day as the log writes it: hours, minutes, seconds, milliseconds.
const std::string kHandshakeLogTime = R"(\[\d{2}:\d{2}:\d{2}\.\d{3}\] )";

void expectHandshakeLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    ASSERT_EQ(lines.size(), patterns.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i])))
            << "line " << i << ": " << ::testing::PrintToString(lines[i]) << " vs " << patterns[i];
}

class KoSocketHandshakeLogE2E : public ::testing::Test {
protected:
    KoSocketHandshakeLogE2E()
        : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}
    void TearDown() override { server.stop(); }

    ko::imserver::ImServer server;
};

TEST_F(KoSocketHandshakeLogE2E, FullThenFastLoginLogTheirStepsWithTimeAndServer) {
    const int port = server.listen();
    ASSERT_NE(port, 0);
    const std::string peer = "127\\.0\\.0\\.1:" + std::to_string(port) + "\r\n";
    kotest::CoreLogCapture log;
    kotest::LinkProbe client(std::vector<int>{port});
    ASSERT_TRUE(client.configured());

    log.clear();
    ASSERT_EQ(client.connectAndWait(), "connected:200:0");
    expectHandshakeLines(handshakeLogLines(log), {
                                                     kHandshakeLogTime + "begin login to server\\.\\.\\.\r\n",
                                                     "S1-----> " + peer,
                                                     kHandshakeLogTime + "S2 <----- " + peer,
                                                     kHandshakeLogTime + "S3-----> " + peer,
                                                     kHandshakeLogTime + "S4 <----- " + peer,
                                                 });

    // The stored session id makes the next S1 carry a session block.
    log.clear();
    ASSERT_EQ(client.connectAndWait(), "connected:200:1");
    expectHandshakeLines(handshakeLogLines(log), {
                                                     kHandshakeLogTime + "begin login to server\\.\\.\\.\r\n",
                                                     R"(S1\(with session\)----->)"
                                                     "\r\n",
                                                     kHandshakeLogTime + "S2 <----- " + peer,
                                                 });
    // The debug lines of the steps are still written.
    bool sessionBlockLine = false;
    for (const std::string& line : log.lines())
        sessionBlockLine = sessionBlockLine || line.rfind("S1 session block: connect type", 0) == 0;
    EXPECT_TRUE(sessionBlockLine);
}

}  // namespace
