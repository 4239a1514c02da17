// Which form fields go into the core's login record, and under which rule.
#include "Biz/IMS/KOIMSLoginRecord.h"

#include "Biz/IMS/KOIMSClient.h"

#include <stdexcept>

namespace ko {

namespace {

constexpr const char* kKOIMSLoginRecordAppId = "0";
constexpr const char* kKOIMSLoginRecordNotDynamicPassword = "0";

std::optional<std::string> loginRecordIfNotEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

const char* KOIMSLoginRecord::keep(std::optional<std::string> text) {
    if (!text) return nullptr;
    if (m_used == m_texts.size()) throw std::logic_error("KOIMSLoginRecord: too many texts");
    m_texts[m_used] = std::move(*text);
    return m_texts[m_used++].c_str();
}

KOIMSLoginRecord::KOIMSLoginRecord(const LoginInfo& form, const std::string& deviceName,
                                   const std::string& macAddress) {
    const bool hasToken = !form.loginToken.empty();
    m_info.account = keep(form.accountId);
    m_info.password = keep(hasToken ? form.loginPassword : std::string());
    m_info.newUserName = keep(form.mNewUsername);
    m_info.auto_login = 0;
    if (form.verifyCodeInfo) {
        m_verify.v_url = keep(form.verifyCodeInfo->url);
        m_verify.v_time = keep(form.verifyCodeInfo->time);
        m_verify.v_period = keep(form.verifyCodeInfo->period);
        m_verify.v_code = keep(form.verifyCodeInfo->code);
        m_info.v_code = &m_verify;
    }
    m_info.appid = keep(std::string(kKOIMSLoginRecordAppId));
    m_info.device = keep(KOIMSClient::subTextString(deviceName, KOIMSClient::kDeviceNameBytes));
    m_info.backup_ip = keep(std::string());
    m_info.bind_device_id = keep(form.bindDeviceId.empty() ? macAddress : form.bindDeviceId);

    m_ext.sign_hash = 0;
    m_ext.cache_port = 0;
    m_ext.lidtype = keep(std::to_string(form.lidType));
    if (!form.koztuss.empty() && !hasToken && form.kouss.empty()) {
        m_ext.ztuss = keep(form.koztuss);
        m_ext.stoken = keep(form.kostoken);
    }
    m_ext.type = keep(std::to_string(form.type));
    m_ext.is_dpass = keep(std::string(kKOIMSLoginRecordNotDynamicPassword));
    m_ext.uid = keep(std::to_string(form.eapUid));
    m_ext.ko_token = keep(loginRecordIfNotEmpty(form.loginToken));
    m_ext.kouss = keep(loginRecordIfNotEmpty(form.kouss));
    m_ext.device_id = keep(form.deviceId);
    m_ext.device_id_type = keep(form.deviceIdType);
    m_ext.pc_code = keep(form.pccode);
    m_info.ext = &m_ext;
}

}  // namespace ko
