// A socket link to the loopback IM server whose pushed protocol-buffer
// payloads go through the receive path's conversion entry, as the session's
// receive path will send them on: the fixture of the end-to-end tests of the
// incoming conversion.
#pragma once

#include "IMNetManager/KoSocket.h"
#include "IMNetManager/KoSocketDelegate.h"
#include "IMProtocol/convert/PacketConvert.h"

#include "ImServer.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "transport/KoCoreConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kotest {

// Converts every envelope payload and records "packet:<text>" or "dropped";
// a text payload as "text:<text>"; and "connected" and "closed".
class ConvertingReceiver final : public kocore::KoSocketDelegate {
public:
    RecordLog<std::string> events;

    void socketStreamWillConnect(kocore::KoSocket*, int) override {}
    void socketStreamDidConnect(kocore::KoSocket*, int, int) override { events.add("connected"); }
    void socketStreamDidDisconnect(kocore::KoSocket*, int) override { events.add("closed"); }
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

// Starts the server, connects the link (the first event is "connected") and
// pushes envelopes in data frames flagged as protocol buffers.
class PbPushLinkTest : public ::testing::Test {
protected:
    PbPushLinkTest() : server(RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(R"({"host": {"host_port": [")" +
                                                           std::to_string(server.port()) +
                                                           R"("], "host_name_static": ["127.0.0.1"]}})"));
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        kocore::DataCenter::instance()->setCacheHostName("");
        link = std::make_shared<kocore::KoSocket>();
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
    std::shared_ptr<kocore::KoSocket> link;
};

}  // namespace kotest
