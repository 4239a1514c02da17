// Login-state changes after the login's answer (see the table in the header).
#include "Biz/IMS/StateCallback.h"

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/LoginCallback.h"
#include "Biz/Log/LogHelper.h"

#include <cstdlib>
#include <cstring>

namespace ko {

namespace {

std::shared_ptr<KoIMSUserKickoutResponse> stateCallbackKickout(const kocore::_KickoutNotify_T& record) {
    auto kickout = std::make_shared<KoIMSUserKickoutResponse>();
    if (record.reason) kickout->setReason(static_cast<std::int32_t>(std::strtol(record.reason, nullptr, 10)));
    if (record.from_plat)
        kickout->setFromPlatform(static_cast<std::int32_t>(std::strtol(record.from_plat, nullptr, 10)));
    if (record.clear_acc) {
        const std::string text = record.clear_acc;
        kickout->setClearAcc(text == "true" || text == "TRUE" || text == "yes" || text == "YES" ||
                             std::strtol(text.c_str(), nullptr, 10) != 0);
    }
    return kickout;
}

}  // namespace

void StateCallback::notify(kocore::_LoginState_T state, unsigned int err,
                           const kocore::_LoginResult_T* result) {
    const auto client = m_event->client();
    if (!client) return;
    LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag(__func__, __LINE__),
                            ">>>>>>>state changed " + std::to_string(state));
    const std::int32_t reported = state == kocore::LS_RETRYCOUNTING ? kocore::LS_OFFLINE : state;
    if (result) LoginCallback::recordLogId(*client, "KoCore-StateCallback", *result);

    KOIMSUserStateChange change;
    change.state = reported;
    change.error = err;
    change.offlineDelay = false;

    if (!result && client->serverConnected()) {
        if (reported == kocore::LS_RETRYING) return;
        if (reported == kocore::LS_OFFLINE) {
            if (const auto delay = client->offlineDelayBlock()) {
                change.offlineDelay = true;
                return delay(change);
            }
        }
    }
    if (reported == kocore::LS_LOGGEDIN && result) {
        const auto inDelay = client->inOfflineDelayState();
        change.offlineDelay = inDelay && inDelay();
        if (const auto delay = client->offlineDelayBlock()) delay(std::nullopt);
        const auto info = LoginCallback::loginInfoFromResult(*result);
        LoginCallback::applyLogin(*client, *result, *info);
        change.loginInfo = info;
    } else if (reported == kocore::LS_LOGGEDIN) {
        // An online report without its result carries nothing to log in with:
        // the link state is left as it is and the report passed on.
        LogHelper::logWithLevel(LogHelper::kWarning, LogHelper::tag(__func__, __LINE__),
                                "online state without a login result");
    } else if (reported != kocore::LS_LOGGING) {
        client->handleOfflineState();
        if (result && result->kickout) {
            change.offlineDelay.reset();
            change.kickout = stateCallbackKickout(*result->kickout);
        }
    }
    if (const auto report = client->userStateChangeBlock()) report(change);
}

}  // namespace ko
