// Reading the login answer's body. The body carries the session's
// credentials, so only the status code is logged. The failure hints are read
// only for status 404, the one answer that carries them.
#include "IMProtocol/xmpp/LoginResponse.h"

#include "util/KoCoreLog.h"

#include <pugixml.hpp>

namespace kocore {

LoginResponse::LoginResponse(const std::shared_ptr<BaseResponse>& response) {
    if (response) {
        copyBasics(*response);
        m_logid = response->logId();
    }
    PrintLogI("\nLoginResponse statusCode:%d", code());
    if (!body().empty()) parserXML();
}

void LoginResponse::parserXML() {
    pugi::xml_document doc;
    if (!doc.load_string(body().c_str())) return;
    const pugi::xml_node login = doc.child("login");
    if (!login) return;
    std::string LoginResponse::*const fields[] = {
        &LoginResponse::imid,         &LoginResponse::server_time, &LoginResponse::firstuse,
        &LoginResponse::visible_ip,   &LoginResponse::priority,    &LoginResponse::zantoer,
        &LoginResponse::zantoer_info, &LoginResponse::ztuss,       &LoginResponse::ptoken,
        &LoginResponse::stoken,       &LoginResponse::sessionid,   &LoginResponse::kouss,
        &LoginResponse::acc_token,    &LoginResponse::account,
    };
    const char* const names[] = {"imid",      "server_time",  "firstuse",  "visible_ip", "priority",
                                 "zantoer",   "zantoer_info", "ztuss",     "ptoken",     "stoken",
                                 "sessionid", "kouss",        "acc_token", "account"};
    static_assert(std::size(fields) == std::size(names));
    for (std::size_t i = 0; i < std::size(fields); ++i) this->*fields[i] = getStringValue(login, names[i]);

    hint_url.clear();
    fail_hint.clear();
    need_real_name.clear();
    if (code() == 404) {
        hint_url = getStringValue(login, "hint_url");
        fail_hint = getStringValue(login, "fail_hint");
        need_real_name = getStringValue(login, "need_real_name");
    }
}

}  // namespace kocore
