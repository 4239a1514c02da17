#include "IMProtocol/xmpp/LoginVerifyCommand.h"

#include "records/DataCenter.h"

#include "core/CommandTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kocore::DataCenter;

class LoginVerifyCommandTest : public ::testing::Test {
protected:
    void SetUp() override { kotest::resetLoginCache(); }
};

TEST_F(LoginVerifyCommandTest, GoldenTextWithEveryHeader) {
    kocore::VerifyCodeREQ req;
    req.type = "x";
    req.lid = "alice@corp";
    req.uid = "u1";
    req.friend_ = "f1";
    req.is_dpass = "1";
    req.uid2 = "u2";
    req.lid_type = "0";
    req.ztuss = "ZT<&\"";
    DataCenter::verifyReq().set(req);
    DataCenter::loginReq().update([](kocore::LoginREQ& r) { r.kouss = "ks1"; });
    DataCenter::instance()->setSecondVerifyMode(true);

    kocore::LoginVerifyCommand command;
    const std::string text = command.createCommand();
    EXPECT_EQ(text, kotest::goldenCommand("verify-command-full.txt", command.seqNum()));
}

TEST_F(LoginVerifyCommandTest, AnEmptyRequestSendsOnlyTheType) {
    kocore::LoginVerifyCommand command;
    const std::string text = command.createCommand();
    EXPECT_EQ(text, "security 3.0 R " + std::to_string(command.seqNum()) + "\nmethod:verify\ntype:\n\r\n");
}

}  // namespace
