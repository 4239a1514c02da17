#include "IMProtocol/xmpp/LoginCommand.h"

#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include "core/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using kocore::DataCenter;

class LoginCommandTest : public ::testing::Test {
protected:
    void SetUp() override { kotest::resetLoginCache(); }
};
using kocore::LoginCommand;
using kocore::LoginREQ;
using kotest::xmlAttribute;

const std::string kSessionId = "0123456789abcdef0123456789abcdef0123";

LoginREQ fullRequest() {
    LoginREQ req;
    req.priority = "20";
    req.v_time = "1700000000";
    req.v_period = "300";
    req.v_code = "k7Q2";
    req.v_url = "https://v.example/img?id=9&t=1";
    req.account = "alice@corp";
    req.password = "abc";
    req.imversion = "3.5.0";
    req.appid = "desk";
    req.bind_device_id = "bd-1";
    req.client_type = "3";
    req.redirect_times = "0";
    req.pc_code = "PC-42";
    req.platform = "linux";
    req.kickout = "true";
    req.device = "Debian 12";
    req.backup_ip = "10.0.0.2";  // not part of the command
    req.lid_type = "0";          // the header takes the verify answer's instead
    req.ztuss = "ZT<&\"";
    req.ptoken = "pt1";
    req.uid = "u1";
    req.is_dpass = "1";
    req.type = "x";
    req.ko_token = "kt1";
    req.kouss = "ks1";
    req.device_id_type = "2";
    req.device_id = "dev-9";
    req.is_real_name = "1";
    return req;
}

void storeFullState() {
    DataCenter::loginReq().set(fullRequest());
    DataCenter::verifyAck().update([](kocore::VerifyCodeACK& ack) { ack.lid_type = "1"; });
    DataCenter::extension().update([](kocore::LoginAckExtension& ext) { ext.setSessionId(kSessionId); });
    kocore::RiskParams risk;
    risk.model = "X1";
    risk.os_version = "12";
    risk.wifi_ssid = "bmV0";
    risk.size = "13";
    DataCenter::riskParams().set(risk);
    DataCenter::instance()->setSecondVerifyMode(true);
}

TEST_F(LoginCommandTest, GoldenTextWithEveryField) {
    storeFullState();
    LoginCommand command;
    const std::string text = command.createCommand();
    EXPECT_EQ(text, kotest::goldenCommand("login-command-full.txt", command.seqNum()));
}

TEST_F(LoginCommandTest, PasswordIsTheMd5HexOfItsMd5Hex) {
    EXPECT_EQ(LoginCommand::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(LoginCommand::encryptPassword("abc"), "ec0405c5aef93e771cd80e0db180b88b");
    EXPECT_EQ(LoginCommand::encryptPassword("p\xc3\xa4ssw\xc3\xb6rd"), "b90755aff3972e4e1d8ffb1e495a054e");
    EXPECT_EQ(LoginCommand::encryptPassword(""), "");
}

// One change to the full state, and which "user" attributes it must give.
struct AttributeCase {
    const char* name;
    std::function<void(LoginREQ&)> change;
    bool relogin;
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;  // nullopt: absent
};

TEST_F(LoginCommandTest, UserAttributesFollowTheRequest) {
    const AttributeCase cases[] = {
        {"empty password: no attribute",
         [](LoginREQ& r) { r.password.clear(); },
         false,
         {{"password", std::nullopt}}},
        {"no ztuss: no ptoken or stoken either",
         [](LoginREQ& r) {
             r.ztuss.clear();
             r.stoken = "st1";
         },
         false,
         {{"ztuss", std::nullopt}, {"ptoken", std::nullopt}, {"stoken", std::nullopt}}},
        {"ztuss with empty stoken writes stoken empty",
         [](LoginREQ& r) { r.ptoken.clear(); },
         false,
         {{"ztuss", "ZT<&\""}, {"ptoken", std::nullopt}, {"stoken", ""}}},
        {"re-login sends kickout false", [](LoginREQ&) {}, true, {{"kickout", "false"}}},
        {"first login keeps the request's kickout", [](LoginREQ&) {}, false, {{"kickout", "true"}}},
        {"no kickout in the request: none sent, flag or not",
         [](LoginREQ& r) { r.kickout.clear(); },
         true,
         {{"kickout", std::nullopt}}},
        {"empty version and type are still sent",
         [](LoginREQ& r) {
             r.imversion.clear();
             r.client_type.clear();
         },
         false,
         {{"imversion", ""}, {"client_type", ""}, {"get_cookie", "1"}}},
        {"is_ipad is sent as 1 for any non-zero value",
         [](LoginREQ& r) { r.is_ipad = 7; },
         false,
         {{"is_ipad", "1"}}},
        {"empty optional fields are left out",
         [](LoginREQ& r) {
             r.account.clear();
             r.appid.clear();
             r.kouss.clear();
             r.ko_token.clear();
         },
         false,
         {{"account", std::nullopt},
          {"appid", std::nullopt},
          {"kouss", std::nullopt},
          {"ko_token", std::nullopt},
          {"is_ipad", std::nullopt}}},
    };
    storeFullState();
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoginREQ req = fullRequest();
        c.change(req);
        DataCenter::loginReq().set(req);
        LoginCommand command;
        command.setRelogin(c.relogin);
        command.createCommand();
        for (const auto& [attribute, value] : c.expected) {
            SCOPED_TRACE(attribute);
            // Values are compared as escaped in the document.
            std::optional<std::string> escaped = value;
            if (escaped && *escaped == "ZT<&\"") escaped = "ZT&lt;&amp;&quot;";
            EXPECT_EQ(xmlAttribute(command.body(), "user", attribute), escaped);
        }
    }
}

TEST_F(LoginCommandTest, SessionIdNeedsFastLoginAndAHeldId) {
    storeFullState();
    struct Case {
        const char* name;
        const char* config;
        bool clearSession;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"fast login on, id held", R"({"debug":{"fastlogin":1}})", false, kSessionId},
        {"fast login off", R"({"debug":{"fastlogin":0}})", false, std::nullopt},
        {"session cleared", R"({"debug":{"fastlogin":1}})", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(c.config));
        DataCenter::extension().update([&](kocore::LoginAckExtension& ext) {
            ext.setSessionId(kSessionId);
            if (c.clearSession) ext.ClearSession();
        });
        LoginCommand command;
        command.createCommand();
        EXPECT_EQ(xmlAttribute(command.body(), "user", "sessionid"), c.expected);
    }
}

TEST_F(LoginCommandTest, HeadersWithoutVerifyModeOrLidType) {
    DataCenter::loginReq().set(LoginREQ());
    LoginCommand command;
    const std::string text = command.createCommand();
    const std::string head = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(head, "login 7.0 R " + std::to_string(command.seqNum()) +
                        "\nmethod:login\ncontent-length:" + std::to_string(command.body().size()) +
                        "\ncontent-type:text\npriority:\nv_code:\nv_period:\nv_time:\nv_url:\n");
    // Nothing set: the device facts are an empty element.
    EXPECT_NE(command.body().find("\t<risk_params />\n"), std::string::npos);
    EXPECT_EQ(xmlAttribute(command.body(), "user", "get_cookie"), "1");
}

TEST_F(LoginCommandTest, UserTextCannotChangeTheDocument) {
    LoginREQ req;
    req.account = "a\"/><admin x=\"1";
    req.device = "line1\nline2";
    DataCenter::loginReq().set(req);
    LoginCommand command;
    command.createCommand();
    EXPECT_EQ(command.body().find("<admin"), std::string::npos);
    EXPECT_EQ(xmlAttribute(command.body(), "user", "account"), "a&quot;/>&lt;admin x=&quot;1");
    EXPECT_EQ(xmlAttribute(command.body(), "user", "device"), "line1&#10;line2");
}

}  // namespace
