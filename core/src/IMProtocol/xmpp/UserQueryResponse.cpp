// Reading the user-query answer, from which the core derives the two user
// keys. The key is never logged; the log only says when the body was
// unreadable or had no user element.
#include "IMProtocol/xmpp/UserQueryResponse.h"

#include "util/KoCoreLog.h"

#include <pugixml.hpp>

namespace kocore {

namespace {
// The marker the error line has always carried; log readers search for it.
constexpr int kUnreadableBodyMark = 35;
}  // namespace

UserQueryResponse::UserQueryResponse(const std::shared_ptr<BaseResponse>& response) {
    if (response) copyBasics(*response);
    if (!body().empty()) parserXML();
}

void UserQueryResponse::parserXML() {
    pugi::xml_document doc;
    if (!doc.load_string(body().c_str())) {
        PrintLogE("UserQueryResponse line %d", kUnreadableBodyMark);
        return;
    }
    const pugi::xml_node user = doc.child("user");
    if (!user) {
        PrintLogI("\nUserQueryResponse: user node NULL");
        return;
    }
    key = getStringValue(user.child("account"), "key");
}

}  // namespace kocore
