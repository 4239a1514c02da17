// A fixture for end-to-end tests of the send path's conversion: a socket
// link to the loopback IM server with a given "debug" configuration, one
// packet sent the way the core's send path sends it (converted when the
// converter takes it, else as text), and the data frames the server received.
#pragma once

#include "IMNetManager/KoSocket.h"
#include "IMProtocol/convert/PacketConvert.h"
#include "ImServer.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kocore::familytest {

class ConvertedLinkTest : public ::testing::Test {
protected:
    ConvertedLinkTest() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        DataCenter::extension().update([](LoginAckExtension& ext) { return ext.setSessionId(""); });
        DataCenter::instance()->setCacheHostName("");
    }
    void TearDown() override {
        if (link) link->commonDeinit();
        link.reset();
        server.stop();
        ASSERT_TRUE(KoCoreConfig::instance()->load("{}"));
    }

    // Connects with `debug` as the configuration's "debug" object.
    void connect(const std::string& debug) {
        ASSERT_TRUE(KoCoreConfig::instance()->load(
            R"({"host": {"host_port": [")" + std::to_string(server.port()) +
            R"("], "host_name_static": ["127.0.0.1"]}, "debug": )" + debug + "}"));
        link = std::make_shared<KoSocket>();
        link->commonInit();
        ASSERT_TRUE(link->connect());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!link->isConnected() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(link->isConnected());
    }

    // What the core's send path does with one packet while conversion is on.
    void send(const std::string& packet) {
        std::string buffer = packet + '\0';
        unsigned char* out = nullptr;
        int outLen = 0;
        const auto* text = reinterpret_cast<const unsigned char*>(buffer.data());
        if (ConvertXMPP2PB(text, static_cast<int>(packet.size()), &out, outLen)) {
            EXPECT_NE(link->writeCompressionData({out, static_cast<std::size_t>(outLen)}, 0, 30, 0,
                                                 MDT_IM_SERVER, 1),
                      0);
            RecordFreeFunction(out);
        } else {
            EXPECT_NE(link->writeCompressionData({text, packet.size()}, 0, 30, 0, MDT_IM_SERVER, 0), 0);
        }
    }

    // The next data frame the server received after those already taken.
    ko::imserver::ReceivedFrame nextData() {
        const auto end = std::chrono::steady_clock::now() + kotest::kRecordWaitTimeout;
        for (;;) {
            std::vector<ko::imserver::ReceivedFrame> data;
            for (const auto& f : server.frames.all())
                if (f.kind == ko::imserver::ReceivedFrame::kData) data.push_back(f);
            if (data.size() > m_taken) return data[m_taken++];
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "no data frame " << m_taken + 1;
        return {};
    }

    ko::imserver::ImServer server;
    std::shared_ptr<KoSocket> link;

private:
    std::size_t m_taken = 0;
};

}  // namespace kocore::familytest
