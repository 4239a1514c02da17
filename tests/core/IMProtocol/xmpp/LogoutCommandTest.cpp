#include "IMProtocol/xmpp/LogoutCommand.h"

#include "records/DataCenter.h"

#include "core/CommandTestSupport.h"
#include "core/CoreLogCapture.h"

#include <gtest/gtest.h>

namespace {

using kocore::DataCenter;

class LogoutCommandTest : public ::testing::Test {
protected:
    void SetUp() override { kotest::resetLoginCache(); }
};

std::string expected(unsigned seq, const std::string& id) {
    return "login 1.1 R " + std::to_string(seq) + "\nmethod:logout\nsessionid:" + id + "\n\r\n";
}

TEST_F(LogoutCommandTest, NamesTheHeldSessionWithoutLoggingIt) {
    const std::string id = "0123456789abcdef0123456789abcdef0123";
    DataCenter::extension().update([&](kocore::LoginAckExtension& ext) { ext.setSessionId(id); });
    kotest::CoreLogCapture log;
    kocore::LogoutCommand command;
    const std::string text = command.createCommand();
    EXPECT_EQ(text, expected(command.seqNum(), id));
    ASSERT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(id), std::string::npos) << line;
}

TEST_F(LogoutCommandTest, AClearedSessionSendsAnEmptyId) {
    DataCenter::extension().update([](kocore::LoginAckExtension& ext) {
        ext.setSessionId("0123456789abcdef0123456789abcdef0123");
        ext.ClearSession();
    });
    kocore::LogoutCommand command;
    const std::string text = command.createCommand();
    EXPECT_EQ(text, expected(command.seqNum(), ""));

    // An id of the wrong length leaves its old bytes behind but is not held.
    DataCenter::extension().update([](kocore::LoginAckExtension& ext) {
        ext.setSessionId("0123456789abcdef0123456789abcdef0123");
        ext.setSessionId("too-short");
    });
    kocore::LogoutCommand again;
    const std::string againText = again.createCommand();
    EXPECT_EQ(againText, expected(again.seqNum(), ""));
}

}  // namespace
