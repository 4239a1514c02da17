// The answer to a login. The completion is taken out of the bridge before it
// runs, so a second answer finds none.
#include "Biz/IMS/LoginCallback.h"

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KoIMSVerifyCodeInfo.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IStatisticManager.h"

#include <cstdlib>

namespace ko {

namespace {

std::string loginCallbackText(const char* text) {
    return text ? std::string(text) : std::string();
}

std::int64_t loginCallbackNumber(const char* text) {
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

void loginCallbackLog(std::int64_t level, int line, const std::string& text) {
    LogHelper::logWithLevel(level, LogHelper::tag("LoginCallback", line), text);
}

}  // namespace

std::shared_ptr<KoIMSLoginInfo> LoginCallback::loginInfoFromResult(const kocore::_LoginResult_T& result) {
    auto info = std::make_shared<KoIMSLoginInfo>();
    info->imid = static_cast<std::uint64_t>(loginCallbackNumber(result.imid));
    info->zantoer = static_cast<std::uint32_t>(result.zantoer);
    info->visibleIp = static_cast<std::uint32_t>(result.visible_ip);
    if (const auto* ext = result.ext) {
        info->ztuss = loginCallbackText(ext->ztuss_login);
        info->ptoken = loginCallbackText(ext->ptoken);
        info->stoken = loginCallbackText(ext->stoken);
        info->lidType = static_cast<std::int32_t>(loginCallbackNumber(ext->lidtype));
        info->account = loginCallbackText(ext->account);
        info->koUss = loginCallbackText(ext->kouss);
        info->accToken = loginCallbackText(ext->acc_token);
    }
    return info;
}

void LoginCallback::applyLogin(KOIMSClient& client, const kocore::_LoginResult_T& result,
                               const KoIMSLoginInfo& info) {
    client.setServerTime(loginCallbackNumber(result.server_time));
    client.setCurrentUserID(static_cast<std::int64_t>(info.imid));
    client.setZantoer(info.zantoer != 0);
    client.setServerConnected(true);
}

void LoginCallback::recordLogId(KOIMSClient& client, const char* who, const kocore::_LoginResult_T& result) {
    loginCallbackLog(
        LogHelper::kInfo, __LINE__,
        std::string(who) + "回调LogId:" + std::to_string(static_cast<std::int64_t>(result.logid)));
    if (const auto statistics = client.statistics()) statistics->recordLastLoginLogId(result.logid);
}

void LoginCallback::notify(kocore::_LoginState_T state, unsigned int err,
                           const kocore::_LoginResult_T* result) {
    const auto client = m_event->client();
    if (!client) return;
    if (result) recordLogId(*client, "KoCore-LoginCallback", *result);
    const auto complete = [this](std::shared_ptr<const KoIMSLoginInfo> info, const Error& error) {
        if (const auto callback = m_event->takeCallback()) callback(std::move(info), error);
    };

    if (result &&
        (err == kocore::KOCORE_LOGIN_VERIFY_CODE_410 || err == kocore::KOCORE_LOGIN_VERIFY_CODE_405)) {
        KoIMSVerifyCodeInfo verify;
        if (const auto* code = result->v_code) {
            verify.code = loginCallbackText(code->v_code);
            verify.time = loginCallbackText(code->v_time);
            verify.period = loginCallbackText(code->v_period);
            verify.url = loginCallbackText(code->v_url);
        }
        return complete(nullptr, Error(kKOIMSTimeoutErrorDomain, static_cast<int>(err), "verify code needed",
                                       {{kKOIMSVerifyCodeNeededKey, verify.toJson()}}));
    }
    if (state == kocore::LS_LOGGEDIN && err == kocore::KOCORE_LOGIN_OK && result) {
        m_lastLoginLogId = result->logid;
        const auto info = loginInfoFromResult(*result);
        applyLogin(*client, *result, *info);
        return complete(info, Error(kKOIMSTimeoutErrorDomain, kKOIMSSuccessCode));
    }

    unsigned int code = err;
    if (code == kocore::KOCORE_LOGIN_OK) {
        loginCallbackLog(LogHelper::kWarning, __LINE__,
                         "KoCore返回状态异常:state=" + std::to_string(state) + ",err=" + std::to_string(err));
        code = kStateCodeMismatch;
    } else {
        client->saveConnectionData(true);
        if (const auto statistics = client->statistics())
            statistics->sendLoginAlarmLogByStage("login", std::nullopt, "login error", code);
    }
    const Error error(kKOIMSTimeoutErrorDomain, static_cast<int>(code));
    if (result && result->ext) {
        auto hints = std::make_shared<KoIMSLoginInfo>();
        if (result->ext->fail_hint) {
            hints->failHint = result->ext->fail_hint;
            hints->hint_need_real_name = loginCallbackText(result->ext->need_real_name);
        }
        if (result->ext->hint_url) hints->hintUrl = result->ext->hint_url;
        return complete(hints, error);
    }
    complete(nullptr, error);
}

}  // namespace ko
