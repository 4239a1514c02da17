// kotest::SecondLinkDelegate: the delegate of a second link of the core's
// socket in end-to-end tests (one IM client per process): records
// "connected:<code>", "closed:<code>" and "data:<packet>".
//
// Thread affinity: called on the socket's threads; read `events` from the test thread.
#pragma once

#include "IMNetManager/KoSocket.h"
#include "support/Waiters.h"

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

}  // namespace kotest
