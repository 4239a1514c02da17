// kotest::loopbackClientLogin: logs an IM client in as the loopback server's
// account (see support/LoopbackSession.h); the login's error code, or -1 when
// no answer came in time. kotest::loopbackClient: a client made, configured
// for the started server and logged in that way.
#pragma once

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/Session/LoginInfo.h"
#include "platform/OperationQueue.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

namespace kotest {

inline int loopbackClientLogin(ko::KOIMSClient& client) {
    ko::LoginInfo form;
    form.accountId = "alice";
    form.loginPassword = "secret";
    form.loginToken = "token";
    CountDown answered{1};
    auto code = std::make_shared<int>(-1);
    client.connectWithLoginInfo(
        form, [code, &answered](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error& e) {
            *code = e.code;
            answered.arrive();
        });
    return answered.waitFor() ? *code : -1;
}

// A client of the started server with `timeouts` as its time-out queue and
// `extraConfig` merged into the core's configuration; `loginCode` gets the
// login's code (200 when it is usable).
inline std::shared_ptr<ko::KOIMSClient> loopbackClient(const LoopbackSession& loopback,
                                                       std::shared_ptr<ko::OperationQueue> timeouts,
                                                       int& loginCode, const std::string& extraConfig = {}) {
    ko::KOIMSClient::Parts parts;
    parts.timeoutQueue = std::move(timeouts);
    auto client = ko::KOIMSClient::create(std::move(parts));
    client->setUserStateChangeBlock([](const ko::KOIMSUserStateChange&) {});
    client->setConfig(loopback.sessionConfig(extraConfig));
    loginCode = loopbackClientLogin(*client);
    return client;
}

}  // namespace kotest
