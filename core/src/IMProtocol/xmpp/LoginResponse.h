// LoginResponse: the server's answer to the login command.
//
// Thread affinity: none; a value type, made on the relay thread.
#pragma once

#include "IMProtocol/xmpp/BaseResponse.h"

namespace kocore {

// Made from a parsed packet on the relay thread; a plain value. Its own
// fields are the attributes of the body's "login" element ("" when absent, or
// when the body is not a "login" document). Secrets: ztuss, ptoken, stoken,
// sessionid, kouss and acc_token are never logged.
class LoginResponse : public BaseResponse {
public:
    // A null pointer gives an empty response with code 0.
    explicit LoginResponse(const std::shared_ptr<BaseResponse>& response);

    int64_t logid() const { return m_logid; }

    std::string imid, server_time, firstuse, visible_ip, priority, zantoer, zantoer_info, ztuss, ptoken,
        stoken, sessionid, hint_url, fail_hint, need_real_name, account, kouss, acc_token;

private:
    void parserXML();

    int64_t m_logid = 0;
};

}  // namespace kocore
