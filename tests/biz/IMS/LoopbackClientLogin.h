// kotest::loopbackClientLogin: logs an IM client in as the loopback server's
// account (see support/LoopbackSession.h); the login's error code, or -1 when
// no answer came in time.
#pragma once

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/Session/LoginInfo.h"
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

}  // namespace kotest
