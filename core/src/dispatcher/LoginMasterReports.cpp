// The login master's reports: the boundary records a report carries (filled
// from copies of the login data cache's records), the choice between the
// login's own callback and the state callback, and the log lines that print a
// login request and a login result without any secret.
//
// Runs on the relay, as every report does; the state callback is called under
// the callback lock.
#include "dispatcher/LoginMaster.h"

#include "platform/SecretMask.h"
#include "records/DataCenter.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <cstdlib>
#include <string>

namespace kocore {

namespace {

std::string reportText(const char* text) {
    return text ? std::string(text) : std::string();
}

uint32_t unsignedOf(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

const char* stateText(_LoginState_T state) {
    switch (state) {
        case LS_UNLOGIN:
            return "LS_UNLOGIN";
        case LS_LOGGEDIN:
            return "LS_LOGGEDIN";
        case LS_RETRYING:
            return "LS_RETRYING";
        case LS_RETRYCOUNTING:
            return "LS_RETRYCOUNTING";
        case LS_OFFLINE:
            return "LS_OFFLINE";
        case LS_NULL:
            return "LS_NULL";
        case LS_LOGGING:
            return "LS_LOGGING";
    }
    return nullptr;
}

}  // namespace

// The boundary record of one report, filled from copies of the login data
// cache's records; its texts stay valid for the lifetime of this object
// (the report's call).
class LoginMaster::ResultRecord {
public:
    ResultRecord() {
        m_ack = DataCenter::loginAck().get();
        m_result.ack_code = static_cast<int32_t>(unsignedOf(m_ack.ack_code));
        m_result.imid = m_ack.imid.c_str();
        m_result.server_time = m_ack.server_time.c_str();
        m_result.first_use = static_cast<int32_t>(unsignedOf(m_ack.first_use));
        m_result.visible_ip = static_cast<int32_t>(unsignedOf(m_ack.visible_ip));
        m_result.zantoer = static_cast<int32_t>(unsignedOf(m_ack.zantoer));
        m_result.zantoer_info = static_cast<int32_t>(unsignedOf(m_ack.zantoer_info));
        m_result.domain = m_ack.domain.c_str();
        m_result.port = static_cast<uint16_t>(unsignedOf(m_ack.port));
        m_result.redirect_times = static_cast<int32_t>(unsignedOf(m_ack.redirect_times));
        m_result.s4seed = reinterpret_cast<const char*>(m_ack.s4seed.data());
        m_result.logid = m_ack.logid;
    }

    void withExtension() {
        m_ext = DataCenter::extension().get();
        m_cacheIp = DataCenter::instance()->cacheHostName();
        m_lidtype = DataCenter::verifyAck().read([](const VerifyCodeACK& v) { return v.lid_type; });
        m_extRecord.keep_alive = m_ext.keep_alive;
        m_extRecord.sign_time = m_ext.sign_time;
        m_extRecord.echo_time = m_ext.echo_time;
        m_extRecord.sessionid = m_ext.sessionid;
        m_extRecord.sessionidlength = m_ext.sessionidlength;
        m_extRecord.cache_ip = m_cacheIp.c_str();
        m_extRecord.cache_port = DataCenter::instance()->cachePort();
        m_extRecord.lidtype = m_lidtype.c_str();
        m_extRecord.ztuss_login = m_ext.ztuss.c_str();
        m_extRecord.ptoken = m_ext.ptoken.c_str();
        m_extRecord.stoken = m_ext.stoken.c_str();
        m_extRecord.fail_hint = m_ext.fail_hint.c_str();
        m_extRecord.hint_url = m_ext.hint_url.c_str();
        m_extRecord.need_real_name = m_ext.need_real_name.c_str();
        m_extRecord.kouss = m_ext.kouss.c_str();
        m_extRecord.acc_token = m_ext.acc_token.c_str();
        m_extRecord.account = m_ext.account.c_str();
        m_result.ext = &m_extRecord;
    }

    void withVerifyCode() {
        m_verify = DataCenter::verifyAck().get();
        m_vcode.v_url = m_verify.v_url.c_str();
        m_vcode.v_time = m_verify.v_time.c_str();
        m_vcode.v_period = m_verify.v_period.c_str();
        m_vcode.v_code = m_verify.v_code.c_str();
        m_result.v_code = &m_vcode;
    }

    void withKickout() {
        m_kick = DataCenter::kickoutNotify().get();
        m_kickRecord.method = m_kick.method.c_str();
        m_kickRecord.reason = m_kick.reason.c_str();
        m_kickRecord.from_plat = m_kick.from_plat.c_str();
        m_kickRecord.clear_acc = m_kick.clear_acc.c_str();
        m_kickRecord.logid = m_kick.logid;
        m_result.kickout = &m_kickRecord;
    }

    const _LoginResult_T* get() const { return &m_result; }

private:
    LoginACK m_ack;
    LoginAckExtension m_ext;
    std::string m_cacheIp;
    std::string m_lidtype;
    VerifyCodeACK m_verify;
    KickoutNotify m_kick;
    _LoginAckExtension_T m_extRecord{};
    _VerifyCode_T m_vcode{};
    _KickoutNotify_T m_kickRecord{};
    _LoginResult_T m_result{};
};

// ---- Reports ----

void LoginMaster::notify(_LoginState_T state, unsigned int code, const _LoginResult_T* result) {
    if (m_pendingCallback) {
        PrintLogI("\nLoginMaster::notify with response callback ");
        printLoginResult(state, code, result, result ? result->logid : 0);
        ILoginCallback* callback = std::exchange(m_pendingCallback, nullptr);
        callback->notify(state, code, result);
        return;
    }
    callStateCallback("\nLoginMaster::notify with notify callback ", state, code, result);
}

void LoginMaster::notifyThroughNotifyCB(_LoginState_T state, unsigned int code,
                                        const _LoginResult_T* result) {
    callStateCallback("\nnotify through notify callback ", state, code, result);
}

void LoginMaster::callStateCallback(const char* line, _LoginState_T state, unsigned int code,
                                    const _LoginResult_T* result) {
    std::lock_guard lock(m_callbackLock);
    if (!m_stateCallback) return;
    PrintLogI("%s", line);
    printLoginResult(state, code, result, 0);
    m_stateCallback->notify(state, code, result);
}

void LoginMaster::notifyWithResult(_LoginState_T state, unsigned int code) {
    PrintLogI("[%s]", GetNowTime1().c_str());
    ResultRecord record;
    record.withExtension();
    notify(state, code, record.get());
}

void LoginMaster::notifyWithVcode(_LoginState_T state, unsigned int code) {
    ResultRecord record;
    record.withVerifyCode();
    notify(state, code, record.get());
}

void LoginMaster::notifyWithKickout(_LoginState_T state, unsigned int code) {
    ResultRecord record;
    record.withKickout();
    notify(state, code, record.get());
}

void LoginMaster::notifyWithConflict(_LoginState_T state, unsigned int code) {
    notify(state, code, nullptr);
}

// ---- Log output ----

void LoginMaster::printLoginInfo(const _LoginInfo_T& info) {
    PrintLogI("\n --account: %s", reportText(info.account).c_str());
    PrintLogI("\n --password: ******");
    PrintLogD("\n --newUserName: %s", reportText(info.newUserName).c_str());
    PrintLogI("\n --auto_login: %d", info.auto_login);
    if (const _VerifyCode_T* v = info.v_code) {
        PrintLogD("\n --v_code->v_url: %s", reportText(v->v_url).c_str());
        PrintLogD("\n --v_code->v_time: %s", reportText(v->v_time).c_str());
        PrintLogD("\n --v_code->v_period: %s", reportText(v->v_period).c_str());
        PrintLogD("\n --v_code->v_code: %s", ko::SecretMask::password(reportText(v->v_code)).c_str());
    } else {
        PrintLogI("\n --v_code: null");
    }
    PrintLogI("\n --device: %s", reportText(info.device).c_str());
    PrintLogI("\n --backup_ip: %s", reportText(info.backup_ip).c_str());
    if (const _LoginInfoExt_T* ext = info.ext) {
        PrintLogD("\n --ext->sign_hash: %d", ext->sign_hash);
        PrintLogI("\n --ext->cache_ip: %s", reportText(ext->cache_ip).c_str());
        PrintLogI("\n --ext->cache_port: %d", ext->cache_port);
        PrintLogI("\n --ext->lidtype: %s", reportText(ext->lidtype).c_str());
    } else {
        PrintLogI("\n --ext: null");
    }
}

void LoginMaster::printLoginResult(_LoginState_T state, unsigned int code, const _LoginResult_T* result,
                                   long long logid) {
    const auto id = static_cast<unsigned long long>(logid);
    if (const char* name = stateText(state))
        PrintLogI("\nLoginMaster::LoginResult:[logid=%llu]  state: %s, err: %d ", id, name,
                  static_cast<int>(code));
    else
        PrintLogI("\nLoginMaster::LoginResult:[logid=%llu]  state: %d, illegal state, err: %d ", id,
                  static_cast<int>(state), static_cast<int>(code));
    if (!result) return;
    PrintLogI("\n --ack_code: %d", result->ack_code);
    PrintLogD("\n --imid: %s", reportText(result->imid).c_str());
    PrintLogI("\n --server_time: %s", reportText(result->server_time).c_str());
    PrintLogI("\n --first_use: %d", result->first_use);
    PrintLogI("\n --visible_ip: %d", result->visible_ip);
    PrintLogD("\n --zantoer: %d", result->zantoer);
    PrintLogD("\n --zantoer_info: %d", result->zantoer_info);
    PrintLogD("\n --domain: %s", reportText(result->domain).c_str());
    PrintLogD("\n --port: %d", result->port);
    PrintLogD("\n --redirect_times: %d", result->redirect_times);
    if (const _VerifyCode_T* v = result->v_code) {
        PrintLogD("\n --v_code->v_url: %s", reportText(v->v_url).c_str());
        PrintLogI("\n --v_code->v_time: %s", reportText(v->v_time).c_str());
        PrintLogI("\n --v_code->v_period: %s", reportText(v->v_period).c_str());
        PrintLogI("\n --v_code->v_code: %s", ko::SecretMask::password(reportText(v->v_code)).c_str());
    } else {
        PrintLogI("\n --v_code: null");
    }
    if (const _KickoutNotify_T* k = result->kickout) {
        PrintLogI("\n --kickout->method: %s", reportText(k->method).c_str());
        PrintLogI("\n --kickout->reason: %s", reportText(k->reason).c_str());
        PrintLogI("\n --kickout->from_plat: %s", reportText(k->from_plat).c_str());
        PrintLogI("\n --kickout->clear_acc: %s", reportText(k->clear_acc).c_str());
    } else {
        PrintLogI("\n --kickout: null");
    }
    if (const _LoginAckExtension_T* e = result->ext) {
        PrintLogI("\n --ext->keep_alive: %d", e->keep_alive);
        PrintLogI("\n --ext->sign_time: %d", e->sign_time);
        PrintLogI("\n --ext->echo_time: %d", e->echo_time);
        PrintLogI("\n --ext->sessionidlength: %d", e->sessionidlength);
        PrintLogI("\n --ext->cache_ip:  %s", reportText(e->cache_ip).c_str());
        PrintLogI("\n --ext->lidtype:  %s", reportText(e->lidtype).c_str());
    } else {
        PrintLogI("\n --ext: null");
    }
}

}  // namespace kocore
