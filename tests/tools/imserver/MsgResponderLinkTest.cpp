// The loopback server's "msg" responder behind a real link: a chat message
// request written by hand goes out as an IMV1 data frame, the server answers
// it through the installed responder, and the answer comes back to the link.
#include "IMNetManager/KoSocket.h"

#include "ImServer.h"
#include "MsgResponder.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kocore::KoSocket;

// Records "connected:<code>" and "data:<packet>".
class MsgLinkDelegate final : public kocore::KoSocketDelegate {
public:
    kotest::RecordLog<std::string> events;

    void socketStreamWillConnect(KoSocket*, int) override {}
    void socketStreamDidConnect(KoSocket*, int code, int) override {
        events.add("connected:" + std::to_string(code));
    }
    void socketStreamDidDisconnect(KoSocket*, int code) override {
        events.add("closed:" + std::to_string(code));
    }
    void socketStreamRecvData(const char* data, std::size_t length, int, long long) override {
        events.add("data:" + std::string(data, length));
    }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int) override {}
};

class MsgResponderLinkE2E : public ::testing::Test {
protected:
    MsgResponderLinkE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(R"({"host": {"host_port": [")" +
                                                           std::to_string(server.port()) +
                                                           R"("], "host_name_static": ["127.0.0.1"]}})"));
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        kocore::DataCenter::instance()->setCacheHostName("");
        responder->setSessionUser(1001);
        ko::imserver::MsgResponder::install(server, responder);
        link->commonInit();
        link->addDelegate(&delegate);
    }
    void TearDown() override {
        link->commonDeinit();
        link.reset();
        server.stop();
    }
    int send(const std::string& packet) {
        return link->writeCompressionData({reinterpret_cast<const uint8_t*>(packet.data()), packet.size()}, 0,
                                          30, 201, kocore::MDT_IM_SERVER, 0, 0);
    }

    ko::imserver::ImServer server;
    std::shared_ptr<ko::imserver::MsgResponder> responder =
        std::make_shared<ko::imserver::MsgResponder>([] { return std::int64_t{1'700'000'000'000}; });
    MsgLinkDelegate delegate;
    std::shared_ptr<KoSocket> link = std::make_shared<KoSocket>();
};

TEST_F(MsgResponderLinkE2E, AChatMessageRequestIsAnsweredWithTheServersIds) {
    ASSERT_TRUE(link->connect());
    ASSERT_TRUE(delegate.events.waitUntil([](const std::string& e) { return e == "connected:200"; }));

    const std::string body = "<msg><txt c=\"hi\"/></msg>";
    ASSERT_NE(
        send("msg 1.5 R 57\r\nmethod:msg_request\r\nfrom_platform:4\r\ntype:1\r\nuid:1001\r\nfrom:1001\r\n"
             "to:2002\r\ntime:1700000000000\r\nbasemsgid:11\r\nmsgid:12\r\nsubid:0\r\nnextsubid:0\r\n"
             "Content-Length:" +
             std::to_string(body.size()) + "\r\nContent-Type:text\r\nflag:0\r\n\r\n" + body),
        0);
    const auto answer =
        delegate.events.waitUntil([](const std::string& e) { return e.rfind("data:msg ", 0) == 0; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->substr(0, 17), "data:msg 1.5 A 57");
    EXPECT_NE(answer->find("Code:200\r\n"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("s_basemsgid:" + std::to_string(std::int64_t{1'700'000'000'000} << 20) + "\r\n"),
              std::string::npos)
        << *answer;

    // Another user's request on this session is refused.
    ASSERT_NE(send("msg 1.5 R 58\r\nmethod:msg_request\r\nuid:666\r\nfrom:666\r\nto:2002\r\n\r\n"), 0);
    const auto refused =
        delegate.events.waitUntil([](const std::string& e) { return e.rfind("data:msg 1.5 A 58", 0) == 0; });
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("Code:403\r\n"), std::string::npos) << *refused;
    EXPECT_EQ(responder->acceptedCount(), 1);
}

}  // namespace
