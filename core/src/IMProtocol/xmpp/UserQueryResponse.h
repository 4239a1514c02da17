// UserQueryResponse: the server's answer to a user query, carrying the user key.
//
// Thread affinity: none; a value type, made on the link's I/O thread.
#pragma once

#include "IMProtocol/xmpp/BaseResponse.h"

namespace kocore {

// Made from a parsed packet on the link's I/O thread; a plain value. `key` is
// the "key" attribute of the body's user/account element; a secret, never
// logged.
class UserQueryResponse : public BaseResponse {
public:
    // A null pointer gives an empty response with code 0.
    explicit UserQueryResponse(const std::shared_ptr<BaseResponse>& response);

    std::string key;

private:
    void parserXML();
};

}  // namespace kocore
