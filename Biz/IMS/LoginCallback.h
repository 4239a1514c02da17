// ko::LoginCallback: the answer to the IM client's login. Success completes
// with the login record and "com.zanto" 200 and marks the client connected; a
// verify-code request (405, 410) completes with the challenge in the error; a
// failure completes with its code (200 with a state other than logged-in is
// reported as 100001) and, where the server sent them, the failure hints.
// The completion runs at most once.
//
// Thread affinity: called on the core's relay thread.
#pragma once

#include "Biz/IMS/KoIMSLoginInfo.h"
#include "Biz/IMS/LoginCallbackEvent.h"
#include "KoCoreCallbacks.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ko {

class KOIMSClient;

class LoginCallback final : public kocore::ILoginCallback {
public:
    static constexpr unsigned int kStateCodeMismatch = kocore::KOCORE_LOGIN_CONNECTION_FAILED;

    explicit LoginCallback(std::shared_ptr<LoginCallbackEvent> event) : m_event(std::move(event)) {}

    void notify(kocore::_LoginState_T state, unsigned int err, const kocore::_LoginResult_T* result) override;

    // The log id of the last successful login; 0 before one.
    std::int64_t lastLoginLogId() const { return m_lastLoginLogId; }

    // The login record of a successful result.
    static std::shared_ptr<KoIMSLoginInfo> loginInfoFromResult(const kocore::_LoginResult_T& result);
    // Takes the login into the client: server time, user id, employee flag, connected.
    static void applyLogin(KOIMSClient& client, const kocore::_LoginResult_T& result,
                           const KoIMSLoginInfo& info);
    // Logs the result's log id and hands it to the statistics.
    static void recordLogId(KOIMSClient& client, const char* who, const kocore::_LoginResult_T& result);

private:
    const std::shared_ptr<LoginCallbackEvent> m_event;
    std::atomic<std::int64_t> m_lastLoginLogId{0};
};

}  // namespace ko
