// The verify request: the server answers whether the account exists and
// whether a verification code is due. Its header lines are copied from the
// login data cache at the moment the text is built.
#include "IMProtocol/xmpp/LoginVerifyCommand.h"

#include "records/DataCenter.h"

namespace kocore {

LoginVerifyCommand::LoginVerifyCommand() : BaseCommand("security", "verify", "3.0") {}

std::string LoginVerifyCommand::createCommandBody() {
    return std::string();
}

void LoginVerifyCommand::setCommandHead() {
    const VerifyCodeREQ req = DataCenter::verifyReq().get();
    const std::string kouss = DataCenter::loginReq().read([](const LoginREQ& r) { return r.kouss; });
    const auto addIfSet = [this](const char* key, const std::string& value) {
        if (!value.empty()) addCommandHead(key, value);
    };
    addCommandHead("type", req.type);
    addIfSet("lid", req.lid);
    addIfSet("uid", req.uid);
    addIfSet("friend", req.friend_);
    addIfSet("uid2", req.uid2);
    addIfSet("lid_type", req.lid_type);
    addIfSet("ztuss", req.ztuss);
    if (DataCenter::instance()->isSecondVerifyMode()) addCommandHead("vcode_mode", "2");
    addIfSet("ko_token", kouss);  // the server reads the product token under this name here
    addIfSet("is_dpass", req.is_dpass);
}

}  // namespace kocore
