// The login request. Its body is an XML document written by pugixml (tab
// indent, no declaration), so every attribute value is escaped by the library
// and no user text can change the document's structure. The password never
// travels in clear: the server expects md5hex(md5hex(password)).
#include "IMProtocol/xmpp/LoginCommand.h"

#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include "platform/Hex.h"

#include <pugixml.hpp>

#include <sstream>

namespace kocore {

namespace {

void addIfSet(pugi::xml_node& node, const char* name, const std::string& value) {
    if (!value.empty()) node.append_attribute(name).set_value(value.c_str());
}

void addAlways(pugi::xml_node& node, const char* name, const std::string& value) {
    node.append_attribute(name).set_value(value.c_str());
}

// The attributes of "user", in the order the server has always received them.
void fillUser(pugi::xml_node user, const LoginREQ& req, const LoginAckExtension& ext, bool relogin) {
    addIfSet(user, "account", req.account);
    addIfSet(user, "password", LoginCommand::encryptPassword(req.password));
    addIfSet(user, "bind_device_id", req.bind_device_id);
    addAlways(user, "imversion", req.imversion);
    addIfSet(user, "appid", req.appid);
    addAlways(user, "client_type", req.client_type);
    if (!req.kickout.empty()) addAlways(user, "kickout", relogin ? "false" : req.kickout);
    addIfSet(user, "redirect_times", req.redirect_times);
    addIfSet(user, "pc_code", req.pc_code);
    addIfSet(user, "platform", req.platform);
    addIfSet(user, "new_username", req.new_username);
    addIfSet(user, "device", req.device);
    addIfSet(user, "is_dpass", req.is_dpass);
    if (req.is_ipad != 0) addAlways(user, "is_ipad", "1");
    addAlways(user, "get_cookie", "1");
    if (!req.ztuss.empty()) {
        addAlways(user, "ztuss", req.ztuss);
        addIfSet(user, "ptoken", req.ptoken);
        addAlways(user, "stoken", req.stoken);
    }
    if (KoCoreConfig::instance()->isEnableFastLogin() && ext.hasSessionId())
        addAlways(user, "sessionid", ext.sessionIdText());
    addIfSet(user, "kouss", req.kouss);
    addIfSet(user, "ko_token", req.ko_token);
    addIfSet(user, "device_id_type", req.device_id_type);
    addIfSet(user, "device_id", req.device_id);
    addIfSet(user, "is_real_name", req.is_real_name);
}

}  // namespace

LoginCommand::LoginCommand() : BaseCommand("login", "login", "7.0") {}

std::string LoginCommand::md5(const std::string& text) {
    return ko::Hex::md5(text, ko::Hex::kLower).value_or(std::string());
}

std::string LoginCommand::encryptPassword(const std::string& password) {
    if (password.empty()) return std::string();
    return md5(md5(password));
}

void LoginCommand::setCommandHead() {
    const LoginREQ req = DataCenter::loginReq().get();
    addCommandHead("v_url", req.v_url);
    addCommandHead("v_time", req.v_time);
    addCommandHead("v_period", req.v_period);
    addCommandHead("v_code", req.v_code);
    addCommandHead("priority", req.priority);
    if (DataCenter::instance()->isSecondVerifyMode()) addCommandHead("vcode_mode", "2");
    const std::string lidType =
        DataCenter::verifyAck().read([](const VerifyCodeACK& ack) { return ack.lid_type; });
    if (!lidType.empty()) addCommandHead("lid_type", lidType);
}

std::string LoginCommand::createCommandBody() {
    const LoginREQ req = DataCenter::loginReq().get();
    const LoginAckExtension ext = DataCenter::extension().get();
    const RiskParams risk = DataCenter::riskParams().get();

    pugi::xml_document doc;
    pugi::xml_node login = doc.append_child("login");
    fillUser(login.append_child("user"), req, ext, m_relogin);
    pugi::xml_node params = login.append_child("risk_params");
    for (const RiskParams::Field& field : RiskParams::fields())
        addIfSet(params, field.name, risk.*field.member);

    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace kocore
