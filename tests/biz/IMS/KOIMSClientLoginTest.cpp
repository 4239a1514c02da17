// The login request and the connection services: which form fields reach the
// core's login record, the device name, the address cache and retry calls,
// the last connection's facts and encryption with a session key.
#include "Biz/IMS/KOIMSClient.h"

#include "Biz/IMS/KOIMSLoginRecord.h"
#include "Biz/Session/LoginInfo.h"
#include "Biz/Util/Environment.h"
#include "FakeCoreSession.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace {

// A text of the record, or nothing where the record has none.
std::optional<std::string> koimsLoginTestField(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

TEST(KOIMSClientLoginTest, LoginRecordTable) {
    struct Case {
        const char* name;
        std::string loginToken, kouss, koztuss, bindDeviceId;
        // Expected: password, ztuss, stoken, ko_token, kouss, bind_device_id
        std::optional<std::string> password, ztuss, stoken, koToken, koussOut;
        std::string bind;
    };
    const std::string mac = "aa:bb:cc:dd:ee:ff";
    const Case cases[] = {
        {"token: password and token, no cookie", "tok", "", "cookie", "dev-1", "pw", std::nullopt,
         std::nullopt, "tok", std::nullopt, "dev-1"},
        {"cookie: cookie and s-token, no password", "", "", "cookie", "", "", "cookie", "st", std::nullopt,
         std::nullopt, mac},
        {"kouss keeps the cookie out", "", "uss", "cookie", "", "", std::nullopt, std::nullopt, std::nullopt,
         "uss", mac},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ko::LoginInfo form;
        form.accountId = "alice";
        form.loginPassword = "pw";
        form.loginToken = c.loginToken;
        form.kouss = c.kouss;
        form.koztuss = c.koztuss;
        form.kostoken = "st";
        form.bindDeviceId = c.bindDeviceId;
        form.lidType = 3;
        form.type = 101;
        form.eapUid = 987654321012ull;
        form.deviceId = "did";
        form.deviceIdType = "pccode";
        const ko::KOIMSLoginRecord record(form, "12.0.0|host", mac);
        const auto& info = record.info();
        EXPECT_STREQ(info.account, "alice");
        EXPECT_EQ(std::string(info.password), c.password.value_or(""));
        EXPECT_EQ(koimsLoginTestField(info.ext->ztuss), c.ztuss);
        EXPECT_EQ(koimsLoginTestField(info.ext->stoken), c.stoken);
        EXPECT_EQ(koimsLoginTestField(info.ext->ko_token), c.koToken);
        EXPECT_EQ(koimsLoginTestField(info.ext->kouss), c.koussOut);
        EXPECT_EQ(std::string(info.bind_device_id), c.bind);
        EXPECT_STREQ(info.appid, "0");
        EXPECT_STREQ(info.device, "12.0.0|host");
        EXPECT_STREQ(info.backup_ip, "");
        EXPECT_EQ(info.v_code, nullptr);
        EXPECT_STREQ(info.ext->lidtype, "3");
        EXPECT_STREQ(info.ext->type, "101");
        EXPECT_STREQ(info.ext->uid, "987654321012");
        EXPECT_STREQ(info.ext->is_dpass, "0");
        EXPECT_EQ(info.ext->ptoken, nullptr);
        EXPECT_EQ(info.ext->pc_code, nullptr);
        EXPECT_EQ(info.ext->is_real_name, nullptr);
        EXPECT_EQ(info.ext->is_ipad, nullptr);
    }
}

TEST(KOIMSClientLoginTest, VerifyCodeTravelsBackWithTheUsersCode) {
    ko::LoginInfo form;
    form.verifyCodeInfo = ko::KoIMSVerifyCodeInfo{"typed", "1700", "60", "http://v"};
    form.pccode = "pc-9";
    const ko::KOIMSLoginRecord record(form, "name", "mac");
    ASSERT_NE(record.info().v_code, nullptr);
    EXPECT_STREQ(record.info().v_code->v_code, "typed");
    EXPECT_STREQ(record.info().v_code->v_time, "1700");
    EXPECT_STREQ(record.info().v_code->v_period, "60");
    EXPECT_STREQ(record.info().v_code->v_url, "http://v");
    EXPECT_STREQ(record.info().ext->pc_code, "pc-9");
}

TEST(KOIMSClientLoginTest, DeviceNameIsCutTo48BytesByWholeCharacters) {
    // 20 three-byte characters: 60 bytes, cut to 16 characters (48 bytes).
    std::string wide;
    for (int i = 0; i < 20; ++i) wide += "\xe4\xb8\xad";
    const ko::KOIMSLoginRecord record(ko::LoginInfo{}, wide, "mac");
    EXPECT_EQ(std::string(record.info().device), wide.substr(0, 48));

    struct Case {
        std::string text;
        std::size_t bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"short", 48, "short"},
        {"abc\xf0\x9f\x98\x80", 6, "abc"},  // a four-byte character never splits
        {"ab\xc3\xa9", 3, "ab"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ko::KOIMSClient::subTextString(c.text, c.bytes), c.expected);
    }
}

TEST(KOIMSClientLoginTest, DeviceNameIsVersionBarHostIn32Characters) {
    const std::string host40(40, 'h');
    const std::string name = ko::KOIMSClient::deviceNameFrom(host40, "12.4.0");
    EXPECT_EQ(ko::utf16Length(name), 32u);
    EXPECT_EQ(name, "12.4.0|" + std::string(25, 'h'));
    EXPECT_EQ(ko::KOIMSClient::deviceNameFrom("", "12.0.0"), "12.0.0|mac");
    ko::KOIMSClient::Parts parts;
    parts.core = std::make_shared<kotest::FakeKOIMSCore>(std::make_shared<kotest::FakeCoreSession>());
    const auto client = ko::KOIMSClient::create(std::move(parts));
    const std::string mine = client->getDeviceName();
    EXPECT_LE(ko::utf16Length(mine), 32u);
    EXPECT_NE(mine.find('|'), std::string::npos);
}

TEST(KOIMSClientLoginTest, LoginFormCopyStartsOverTheViewOnlyFields) {
    ko::LoginInfo form;
    form.accountId = "alice";
    form.loginToken = "tok";
    form.loginTypeSel = 3;
    form.headImage = 42;
    form.bindDeviceId = "dev";
    form.verifyCodeInfo = ko::KoIMSVerifyCodeInfo{"c", "t", "p", "u"};
    const ko::LoginInfo copy = form.copy();
    EXPECT_EQ(copy.accountId, "alice");
    EXPECT_EQ(copy.loginToken, "tok");
    ASSERT_TRUE(copy.verifyCodeInfo);
    EXPECT_EQ(copy.verifyCodeInfo->url, "u");
    EXPECT_EQ(copy.loginTypeSel, 0);
    EXPECT_FALSE(copy.headImage.has_value());
    EXPECT_EQ(copy.bindDeviceId, "");
}

class KOIMSClientLoginServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ko::KOIMSClient::Parts parts;
        parts.core = core;
        client = ko::KOIMSClient::create(std::move(parts));
        client->setConfig("{}");
    }
    std::shared_ptr<kotest::FakeCoreSession> session = std::make_shared<kotest::FakeCoreSession>();
    std::shared_ptr<kotest::FakeKOIMSCore> core = std::make_shared<kotest::FakeKOIMSCore>(session);
    std::shared_ptr<ko::KOIMSClient> client;
};

TEST_F(KOIMSClientLoginServicesTest, ConnectHandsTheRecordToTheCore) {
    ko::LoginInfo form;
    form.accountId = "bob";
    client->connectWithLoginInfo(form, nullptr);
    const auto login = session->lastLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->fields.at("account"), "bob");
    EXPECT_EQ(login->fields.at("bind_device_id"), ko::Environment::getMacAddress());
    EXPECT_EQ(login->fields.at("device"), client->getDeviceName());
    EXPECT_FALSE(login->hasVerifyCode);
}

TEST_F(KOIMSClientLoginServicesTest, AddressCacheAndRetryCallsInOrder) {
    client->setRelocateIpConfig(R"({"ip": "1.2.3.4"})");
    client->clearIpCache();
    client->set_retrylogin_interval("[1,2]", 30000);
    client->sendKeepAlive();
    const auto calls = session->calls();
    const std::vector<std::string> tail(calls.end() - 6, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"clearIpCache", R"(relocate_ip:{"ip": "1.2.3.4"})",
                                              "relocate_ip:", "clearIpCache",
                                              "set_retrylogin_interval:[1,2]:30000", "sendKeepAlive"}));
}

TEST_F(KOIMSClientLoginServicesTest, LastSuccessConnectInfoIsEmptyBeforeALogin) {
    session->lastSuccessConnectInfo = R"({"ip": "1.2.3.4"})";
    EXPECT_EQ(client->getLastSuccessConnectInfo(), nlohmann::ordered_json::object());

    kocore::_LoginResult_T result;
    result.imid = "1";
    result.server_time = "1600000000";
    result.logid = 99;
    client->connectWithLoginInfo(ko::LoginInfo{}, nullptr);
    session->answerLogin(kocore::LS_LOGGEDIN, 200, &result);
    session->waitIdle();
    EXPECT_EQ(client->getLastSuccessConnectInfo(),
              (nlohmann::ordered_json{{"body", {{"ip", "1.2.3.4"}}}, {"trace", 99}}));
}

TEST_F(KOIMSClientLoginServicesTest, EncryptKeyReturnsTheCoresBytesOrNothing) {
    EXPECT_EQ(client->encryptKey("abc", 1), std::optional<std::string>("cba"));
    EXPECT_EQ(client->encryptKey("fail", 1), std::nullopt);
    EXPECT_EQ(client->encryptKey("", 1), std::nullopt);
    client->shutdown();
    EXPECT_EQ(client->encryptKey("abc", 1), std::nullopt);
    EXPECT_EQ(client->getLastSuccessConnectInfo(), nlohmann::ordered_json::object());
}

}  // namespace
