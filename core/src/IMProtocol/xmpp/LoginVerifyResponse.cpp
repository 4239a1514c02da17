// Reading the verify answer. Its values are logged to follow a login, except
// the verification code itself, which is as good as a one-time password and
// is written masked.
#include "IMProtocol/xmpp/LoginVerifyResponse.h"

#include "util/KoCoreLog.h"

#include "platform/SecretMask.h"

#include <pugixml.hpp>

namespace kocore {

LoginVerifyResponse::LoginVerifyResponse(const std::shared_ptr<BaseResponse>& response) {
    if (response) {
        copyBasics(*response);
        lid_type = response->getHeadValue("lid_type");
    }
    if (!body().empty()) parserXML();
}

void LoginVerifyResponse::parserXML() {
    pugi::xml_document doc;
    if (!doc.load_string(body().c_str())) return;
    const pugi::xml_node verify = doc.child("verify");
    if (!verify) return;
    v_url = getStringValue(verify, "v_url");
    v_time = getStringValue(verify, "v_time");
    v_period = getStringValue(verify, "v_period");
    v_code = getStringValue(verify, "v_code");
    const std::string masked = v_code.empty() ? std::string() : ko::SecretMask::password(v_code);
    PrintLogI("\nlid_type:%s", lid_type.c_str());
    PrintLogI("\nv_url:%s ", v_url.c_str());
    PrintLogI("\nv_time:%s ", v_time.c_str());
    PrintLogI("\nv_period:%s ", v_period.c_str());
    PrintLogI("\nv_code:%s ", masked.c_str());
}

}  // namespace kocore
