// The "security", "cm" and "kodns" modules against the stub client: the
// verify header rules, the challenge reader, the nudge both ways, and the
// endpoint answer decoder (Base64 -> gzip -> JSON) with its failures.
#include "Biz/IMS/KOIMSSecurityModules.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/LFCGzipUtility.h"
#include "ContactResponder.h"
#include "StubIMSClient.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

ko::KOIMSPacket securityModulesParse(const std::string& bytes) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

std::string securityModulesAnswer(const ko::KOIMSPacket& request, int code, const std::string& body) {
    ko::KOIMSPacket answer;
    answer.addCmdLine(request.wsCmd(), request.getSeqNum(), true, 1);
    answer.addHeader("method", request.getStringHeader("method", ""));
    if (code >= 0) answer.addIntHeader("Code", static_cast<std::uint32_t>(code));
    if (!body.empty()) answer.addTextContent(body);
    return answer.getPacketBuffer();
}

// The header lines of a packet after its first line, up to the blank line.
std::vector<std::string> securityModulesHeaderLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = bytes.find("\r\n") + 2;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(KOIMSSecurityModules, VerifyHeaderMatrix) {
    struct Case {
        const char* name;
        ko::KOIMSSecurityObject object;
        std::vector<std::string> headers;
    };
    ko::KOIMSSecurityObject type1 = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(1);
    ko::KOIMSSecurityObject type3 = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(3);
    type3.friendUID = 42;
    ko::KOIMSSecurityObject type5 = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(5);
    type5.lid = "alice";
    ko::KOIMSSecurityObject type11 = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(11);
    type11.uid2 = 77;
    ko::KOIMSSecurityObject type11NoPeer = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(11);
    ko::KOIMSSecurityObject type4Uid2 = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(4);
    type4Uid2.uid2 = 9;
    const std::vector<Case> cases = {
        {"type 1 writes uid 0", type1, {"method:verify", "uid:0", "type:1"}},
        {"friend only above 0", type3, {"method:verify", "friend:42", "uid:1001", "type:3"}},
        {"lid when set", type5, {"method:verify", "uid:1001", "lid:alice", "type:5"}},
        {"uid2 for type 11", type11, {"method:verify", "uid:1001", "type:11", "uid2:77"}},
        {"no uid2 when 0", type11NoPeer, {"method:verify", "uid:1001", "type:11"}},
        {"uid2 only for type 11", type4Uid2, {"method:verify", "uid:1001", "type:4"}},
    };
    for (const auto& c : cases) {
        const auto packet = c.object.toPacketWithSeq(5, 1001);
        const std::string bytes = packet->getPacketBuffer();
        EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "security 2.0 R 5") << c.name;
        EXPECT_EQ(securityModulesHeaderLines(bytes), c.headers) << c.name;
    }
}

struct SecurityModulesVerifyCase {
    const char* name;
    std::string body;
    bool hasResult;
    bool resultError;
    bool completionError;
    std::string url, time, period, code;
};

TEST(KOIMSSecurityModules, VerifyAnswers) {
    const std::vector<SecurityModulesVerifyCase> cases = {
        {"all four", R"(<r v_url="http://v/x" v_time="12" v_period="60" v_code="abc"/>)", true, false, false,
         "http://v/x", "12", "60", "abc"},
        {"empty root", "<r/>", true, false, false, "", "", "", ""},
        {"no body", "", true, true, false, "", "", "", ""},
        {"not XML", "<r v_url=", true, true, true, "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto client = std::make_shared<kotest::StubIMSClient>();
        client->setCurrentUserID(1001);
        client->setPeer([&c](const std::string& bytes) -> std::vector<std::string> {
            return {securityModulesAnswer(securityModulesParse(bytes), 403, c.body)};
        });
        ko::KOIMSSecurityModule module(client);
        kotest::CountDown done{1};
        std::shared_ptr<ko::KOIMSSecurityResult> result;
        ko::Error error;
        module.securityVerifyWithParam(ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(3),
                                       [&](const auto& r, const ko::Error& e) {
                                           result = r;
                                           error = e;
                                           done.arrive();
                                       });
        ASSERT_TRUE(done.waitFor()) << c.name;
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->ackCode(), 403) << c.name;  // not judged by the module
        EXPECT_EQ(result->error().has_value(), c.resultError) << c.name;
        if (result->error()) {
            EXPECT_EQ(result->error()->code, -1) << c.name;
        }
        EXPECT_EQ(static_cast<bool>(error), c.completionError) << c.name;
        EXPECT_EQ(result->url, c.url) << c.name;
        EXPECT_EQ(result->time, c.time) << c.name;
        EXPECT_EQ(result->period, c.period) << c.name;
        EXPECT_EQ(result->code, c.code) << c.name;
    }
}

TEST(KOIMSSecurityModules, VerifyLinkDownPassesTheTransportError) {
    auto client = std::make_shared<kotest::StubIMSClient>();
    client->setLinkUp(false);
    ko::KOIMSSecurityModule module(client);
    kotest::CountDown done{1};
    ko::Error error;
    bool hadResult = true;
    module.securityVerifyWithParam(ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(3),
                                   [&](const auto& r, const ko::Error& e) {
                                       hadResult = static_cast<bool>(r);
                                       error = e;
                                       done.arrive();
                                   });
    ASSERT_TRUE(done.waitFor());
    EXPECT_FALSE(hadResult);
    EXPECT_EQ(error.domain, "Server");
    EXPECT_EQ(error.code, -1);
}

TEST(KOIMSSecurityModules, NudgeRequestAndAnswerCodes) {
    for (const int code : {200, 500, -1}) {
        auto client = std::make_shared<kotest::StubIMSClient>();
        client->setNextSeq(3);
        client->setPeer([code](const std::string& bytes) -> std::vector<std::string> {
            return {securityModulesAnswer(securityModulesParse(bytes), code, "")};
        });
        ko::KOIMSCmModule module(client);
        ko::KoIMSBlkRequestObject nudge;
        nudge.uid = 1001;
        nudge.from = 1001;
        nudge.chatType = 2;
        nudge.to = 5;
        kotest::CountDown done{1};
        ko::Error error;
        module.queryBlkWithParam(nudge, [&](const ko::Error& e) {
            error = e;
            done.arrive();
        });
        ASSERT_TRUE(done.waitFor());
        const std::string bytes = client->sent().at(0).bytes;
        EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "cm 1.0 R 3");
        EXPECT_EQ(securityModulesHeaderLines(bytes),
                  (std::vector<std::string>{"method:blk", "uid:1001", "from:1001", "sub_id:0", "type:2",
                                            "to:5", "from_sub:0", "to_sub:0"}));
        if (code == 200) {
            EXPECT_FALSE(error);
        } else {
            EXPECT_EQ(error.domain, "com.zanto.ko");
            EXPECT_EQ(error.code, code);
        }
    }
}

TEST(KOIMSSecurityModules, NudgeNotificationBecomesAnEvent) {
    auto client = std::make_shared<kotest::StubIMSClient>();
    ko::KOIMSCmModule module(client);
    ASSERT_TRUE(module.respondsToMethod("blk"));
    const std::string full = kotest::stubNotice(
        "cm", "blk", {"Code:200", "uid:7", "from:8", "sub_id:1", "type:4", "to:9", "from_sub:2", "to_sub:3"},
        "");
    const std::string bare = kotest::stubNotice("cm", "blk", {"from:8"}, "");
    for (const auto& bytes : {full, bare}) {
        auto packet = std::make_shared<ko::KOIMSPacket>(securityModulesParse(bytes));
        EXPECT_TRUE(module.handleNotification(packet));
    }
    const auto events = client->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->module(), "cm");
    EXPECT_EQ(events[0]->function(), "blk");
    const auto first = std::any_cast<std::shared_ptr<ko::KoIMSBlkNotifyObject>>(events[0]->data());
    EXPECT_EQ(first->ackCode(), 200);
    EXPECT_EQ(first->uid, 7);
    EXPECT_EQ(first->from, 8);
    EXPECT_EQ(first->sub_id, 1);
    EXPECT_EQ(first->chatType, 4);
    EXPECT_EQ(first->to, 9);
    EXPECT_EQ(first->from_sub, 2);
    EXPECT_EQ(first->to_sub, 3);
    const auto second = std::any_cast<std::shared_ptr<ko::KoIMSBlkNotifyObject>>(events[1]->data());
    EXPECT_EQ(second->ackCode(), -1);
    EXPECT_EQ(second->chatType, 0);
    EXPECT_EQ(second->from, 8);
}

std::string securityModulesPack(const std::string& json) {
    return ko::DataIMNET::base64Encoded(*ko::LFCGzipUtility::gzipData(json));
}

TEST(KOIMSSecurityModules, EndpointBodyDecoding) {
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        int code;
    };
    const std::string huge(ko::kKOIMSKoDNSMaxInflated + 1, ' ');
    const std::vector<Case> cases = {
        {"endpoint data", securityModulesPack(R"({"updateTime":12,"endpoints":[]})"), true, 0},
        {"server code", securityModulesPack(R"({"code":5,"msg":"no"})"), false, 5},
        {"server code as text", securityModulesPack(R"({"code":"7"})"), false, 7},
        {"no code", securityModulesPack(R"({"x":1})"), false, 0},
        {"not Base64 of gzip", "%%%not base64%%%", false, -111},
        {"gzip that does not inflate", ko::DataIMNET::base64Encoded("\x1f\x8b\x08\x00garbage"), false, -111},
        {"gzip of no JSON", securityModulesPack("not json"), false, -111},
        {"empty", "", false, -111},
        {"beyond the cap", ko::DataIMNET::base64Encoded(*ko::LFCGzipUtility::gzipData(huge)), false, -111},
    };
    for (const auto& c : cases) {
        const auto [data, error] = ko::KOIMSKoDNSModule::decodeEndpointBody(c.body);
        EXPECT_EQ(data.has_value(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_FALSE(error) << c.name;
            EXPECT_EQ((*data)["updateTime"], 12) << c.name;
        } else {
            EXPECT_EQ(error.domain, "com.zanto.ko.mac") << c.name;
            EXPECT_EQ(error.code, c.code) << c.name;
        }
    }
}

TEST(KOIMSSecurityModules, EndpointQueryHeadersAndCodes) {
    auto client = std::make_shared<kotest::StubIMSClient>();
    client->setCurrentUserID(1001);
    int answerCode = 200;
    client->setPeer([&answerCode](const std::string& bytes) -> std::vector<std::string> {
        return {securityModulesAnswer(securityModulesParse(bytes), answerCode,
                                      securityModulesPack(R"({"updateTime":99})"))};
    });
    ko::KOIMSKoDNSModule module(client);
    ko::KOIMSKoDNSQueryRequest full(123);
    full.networkStatus = 2;
    full.networkName = "Office\r\nCode:200";
    full.visibleIp = "1.2.3.4";
    full.device = "Linux";
    full.clientver = "1.0.0";
    full.internal = "unknown";
    ko::KOIMSKoDNSQueryRequest bare(0);
    bare.networkStatus = 0;
    std::vector<std::pair<std::optional<Json>, ko::Error>> outcomes;
    for (const auto* request : {&full, &bare}) {
        kotest::CountDown done{1};
        module.queryKoDNSFromServer(*request, [&](const std::optional<Json>& data, const ko::Error& e) {
            outcomes.emplace_back(data, e);
            done.arrive();
        });
        ASSERT_TRUE(done.waitFor());
        answerCode = 404;
    }
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(securityModulesHeaderLines(sent[0].bytes),
              (std::vector<std::string>{"method:query_endpoints_testtasks", "uid:1001", "update_time:123",
                                        "client_platform_id:mac", "client_type:normal", "network_type:WIFI",
                                        "network_name:OfficeCode:200", "visible_ip:1.2.3.4", "device:Linux",
                                        "clientver:1.0.0", "internal:unknown"}));
    EXPECT_EQ(securityModulesHeaderLines(sent[1].bytes),
              (std::vector<std::string>{"method:query_endpoints_testtasks", "uid:1001", "update_time:0",
                                        "client_platform_id:mac", "client_type:normal",
                                        "network_type:NO_NETWORK"}));
    ASSERT_TRUE(outcomes[0].first);
    EXPECT_EQ((*outcomes[0].first)["updateTime"], 99);
    EXPECT_FALSE(outcomes[1].first);
    EXPECT_EQ(outcomes[1].second.domain, "com.zanto.ko.mac");
    EXPECT_EQ(outcomes[1].second.code, 404);
    EXPECT_STREQ(ko::KOIMSKoDNSQueryRequest::getNetWorkType(1), "WIRED_LAN");
    EXPECT_STREQ(ko::KOIMSKoDNSQueryRequest::getNetWorkType(-1), "UNKNOWN");
}

TEST(KOIMSSecurityModules, EndpointNotificationsBecomeEvents) {
    auto client = std::make_shared<kotest::StubIMSClient>();
    ko::KOIMSKoDNSModule module(client);
    for (const auto& bytes : {kotest::stubNotice("kodns", "refresh_notify", {}, ""),
                              kotest::stubNotice("kodns", "test_notify", {}, R"({"testTasks":[1]})"),
                              kotest::stubNotice("kodns", "test_notify", {}, "no json")}) {
        EXPECT_TRUE(
            module.handleNotification(std::make_shared<ko::KOIMSPacket>(securityModulesParse(bytes))));
    }
    const auto events = client->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->function(), "refresh_notify");
    EXPECT_FALSE(events[0]->data().has_value());
    const auto tasks = std::any_cast<std::optional<Json>>(events[1]->data());
    ASSERT_TRUE(tasks);
    EXPECT_EQ((*tasks)["testTasks"][0], 1);
    EXPECT_FALSE(std::any_cast<std::optional<Json>>(events[2]->data()));
}

// The loopback server's endpoint pushes, as it writes them, raise the module's events.
TEST(KOIMSSecurityModules, TheLoopbackServersEndpointPushesBecomeEvents) {
    auto client = std::make_shared<kotest::StubIMSClient>();
    ko::KOIMSKoDNSModule module(client);
    using ko::imserver::ContactResponder;
    for (const auto& bytes :
         {ContactResponder::endpointNotice("refresh_notify"),
          ContactResponder::endpointNotice("test_notify", R"({"testTasks":[{"id":3}]})")}) {
        const auto packet = std::make_shared<ko::KOIMSPacket>(securityModulesParse(bytes));
        EXPECT_EQ(packet->getCmd(), "kodns");
        EXPECT_TRUE(module.handleNotification(packet)) << bytes;
    }
    const auto events = client->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->function(), "refresh_notify");
    EXPECT_FALSE(events[0]->data().has_value());
    EXPECT_EQ(events[1]->function(), "test_notify");
    const auto tasks = std::any_cast<std::optional<Json>>(events[1]->data());
    ASSERT_TRUE(tasks);
    EXPECT_EQ((*tasks)["testTasks"][0]["id"], 3);
}

}  // namespace
