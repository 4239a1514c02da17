// kotest::SecondLinkDelegate: the delegate of a second link of the core's
// socket in end-to-end tests (one IM client per process): records
// "connected:<code>", "closed:<code>" and "data:<packet>".
// kotest::SecondLink: that link itself, opened to the loopback server and
// entered in its user directory as another user or device.
//
// Thread affinity: the delegate is called on the socket's threads; use
// SecondLink and read `events` from the test thread.
#pragma once

#include "IMNetManager/KoSocket.h"
#include "ImServer.h"
#include "records/DataCenter.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kotest {

class SecondLinkDelegate final : public kocore::KoSocketDelegate {
public:
    RecordLog<std::string> events;

    void socketStreamWillConnect(kocore::KoSocket*, int) override {}
    void socketStreamDidConnect(kocore::KoSocket*, int code, int) override {
        events.add("connected:" + std::to_string(code));
    }
    void socketStreamDidDisconnect(kocore::KoSocket*, int code) override {
        events.add("closed:" + std::to_string(code));
    }
    void socketStreamRecvData(const char* data, std::size_t length, int, long long) override {
        events.add("data:" + std::string(data, length));
    }
    void socketHeartbeatTimeOut() override {}
    void socketReceiveNotifycation(int) override {}
};

class SecondLink {
public:
    ~SecondLink() { close(); }

    // Connects (no fast login) and enters the new connection in the server's
    // directory with `entry`'s user, account and device.
    ::testing::AssertionResult open(ko::imserver::ImServer& server, ko::imserver::DirectoryEntry entry) {
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        m_link = std::make_shared<kocore::KoSocket>();
        m_link->commonInit();
        m_link->addDelegate(&delegate);
        if (!m_link->connect()) return ::testing::AssertionFailure() << "the second link did not start";
        // A loaded machine makes the link's keys slowly: a generous wait.
        delegate.events.waitUntil([](const std::string& e) { return e.rfind("connected:", 0) == 0; },
                                  std::chrono::seconds(30));
        if (!delegate.events.waitUntil([](const std::string& e) { return e == "connected:200"; }))
            return ::testing::AssertionFailure()
                   << "second link: " << ::testing::PrintToString(delegate.events.all());
        for (const auto& frame : server.frames.all())
            if (frame.kind == ko::imserver::ReceivedFrame::kS1) entry.connection = frame.connection;
        if (entry.connection <= 1)
            return ::testing::AssertionFailure() << "no second connection at the server";
        server.users().add(std::move(entry));
        return ::testing::AssertionSuccess();
    }
    // Sends one packet; what the socket answers (> 0 when it went out).
    int send(const std::string& packet) {
        return m_link->writeCompressionData({reinterpret_cast<const uint8_t*>(packet.data()), packet.size()},
                                            0, 30, 201, kocore::MDT_IM_SERVER, 0, 0);
    }
    // The first packet received that starts with `prefix`.
    std::optional<std::string> received(const std::string& prefix) {
        return delegate.events.waitUntil(
            [prefix](const std::string& e) { return e.rfind("data:" + prefix, 0) == 0; });
    }
    void close() {
        if (!m_link) return;
        m_link->commonDeinit();
        m_link.reset();
    }

    SecondLinkDelegate delegate;

private:
    std::shared_ptr<kocore::KoSocket> m_link;
};

}  // namespace kotest
