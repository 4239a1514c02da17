// LoginVerifyResponse: the server's answer to the verify command.
//
// Thread affinity: none; a value type, made on the relay thread.
#pragma once

#include "IMProtocol/xmpp/BaseResponse.h"

namespace kocore {

// Made from a parsed packet on the relay thread; a plain value. v_url,
// v_time, v_period and v_code are the attributes of the body's "verify"
// element; lid_type is the packet's "lid_type" header ("" when absent).
class LoginVerifyResponse : public BaseResponse {
public:
    // A null pointer gives an empty response with code 0.
    explicit LoginVerifyResponse(const std::shared_ptr<BaseResponse>& response);

    std::string v_url, v_time, v_period, v_code, lid_type;

private:
    void parserXML();
};

}  // namespace kocore
