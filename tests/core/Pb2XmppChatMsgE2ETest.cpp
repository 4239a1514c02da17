// A chat message over the link end to end: the loopback IM server pushes a
// protocol-buffer message notice in a data frame, the socket link delivers
// its payload flagged as an envelope, and the receive entry turns it into the
// text packet byte-equal to its golden. A payload that is no envelope is
// dropped, and the link delivers and converts the next one. (The session that
// will carry such packets on to the application is not built yet; the
// receiver here stands where it will.)
#include "IMNetManager/KoSocket.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "IMProtocol/convert/PacketConvert.h"

#include "ImServer.h"
#include "core/Pb2XmppChatMsgFixtures.h"
#include "core/Pb2XmppGoldens.h"
#include "platform/Deployment.h"
#include "session/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "support/RsaHandshakeServer.h"
#include "transport/KoCoreConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using kocore::KoSocket;

// Converts every envelope payload as the session's receive path does and
// records "packet:<text>" or "dropped"; records "connected" and "closed".
class ConvertingReceiver final : public kocore::KoSocketDelegate {
public:
    kotest::RecordLog<std::string> events;

    void socketStreamWillConnect(KoSocket*, int) override {}
    void socketStreamDidConnect(KoSocket*, int, int) override { events.add("connected"); }
    void socketStreamDidDisconnect(KoSocket*, int) override { events.add("closed"); }
    void socketStreamRecvData(const char* data, std::size_t length, int isPb, long long) override {
        if (!isPb) {
            events.add("text:" + std::string(data, length));
            return;
        }
        std::string text;
        if (kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length),
                                   text))
            events.add("packet:" + text);
        else
            events.add("dropped");
    }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int) override {}
};

class Pb2XmppChatMsgE2E : public ::testing::Test {
protected:
    Pb2XmppChatMsgE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(R"({"host": {"host_port": [")" +
                                                           std::to_string(server.port()) +
                                                           R"("], "host_name_static": ["127.0.0.1"]}})"));
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        kocore::DataCenter::instance()->setCacheHostName("");
        link = std::make_shared<KoSocket>();
        link->commonInit();
        link->addDelegate(&receiver);
        ASSERT_TRUE(link->connect());
        ASSERT_EQ(receiver.events.waitFor(1), "connected");
    }
    void TearDown() override {
        link->commonDeinit();
        link.reset();
        server.stop();
    }

    int pushEnvelope(const std::string& bytes) {
        kocore::IMV1Frame::DataOptions options;
        options.isPb = true;
        return server.push(bytes, options);
    }

    ko::imserver::ImServer server;
    ConvertingReceiver receiver;
    std::shared_ptr<KoSocket> link;
};

TEST_F(Pb2XmppChatMsgE2E, PushedNoticeArrivesAsItsGoldenTextAndABadPayloadIsDropped) {
    const std::string notice =
        kotest::populatedChatEnvelope(FamilyMsg::MSG_NOTIFY, &FamilyMsg::mutable_msg_notify)
            .SerializeAsString();
    const std::string golden = kotest::pb2xmppGolden("msg_notify.golden");
    ASSERT_FALSE(golden.empty());

    ASSERT_EQ(pushEnvelope(notice), 1);
    EXPECT_EQ(receiver.events.waitFor(2), "packet:" + golden);

    ASSERT_EQ(pushEnvelope("\xFF\xFF\xFF not an envelope"), 1);
    EXPECT_EQ(receiver.events.waitFor(3), "dropped");

    ZTIMProtocol next;
    next.set_family_type(ZTIMProtocol::MSG);
    next.set_seq_id(8);
    next.set_version("1.0");
    next.mutable_family_msg()->set_method_type(FamilyMsg::MSG_SYNC_NOTIFY);
    next.mutable_family_msg()->mutable_msg_sync_notify()->mutable_msg()->add_text()->set_c("still here");
    ASSERT_EQ(pushEnvelope(next.SerializeAsString()), 1);
    EXPECT_EQ(
        receiver.events.waitFor(4),
        std::string("packet:msg 1.0 N 8\r\ncontent-length:34\r\ncontent-type:text\r\nmethod:msg_sync\r\n\r\n"
                    "<msg><text c=\"still here\" /></msg>"));
    EXPECT_EQ(receiver.events.count(), 4u);
}

}  // namespace
