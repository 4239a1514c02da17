// The "user" module against the stub client: every request byte for byte,
// the answer readers and the notices as tables, the paged status data.
#include "Biz/IMS/KOIMSUserModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSUserKickoutResponse.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Util/Environment.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "platform/SerialQueue.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>

#include <map>
#include <optional>
#include <thread>

namespace {

using ko::KOIMSUserModule;

constexpr std::int64_t kUserModuleUser = 1001;

// The exact bytes of a request: command line, "method", "uid", more headers, body.
std::string userModulePacket(const std::string& firstLine, const std::string& method,
                             const std::vector<std::string>& headers, const std::string& body) {
    std::string text = firstLine + "\r\nmethod:" + method + "\r\nuid:1001\r\n";
    for (const auto& header : headers) text += header + "\r\n";
    text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body;
    return text;
}

ko::KOIMSPacket userModuleParse(const std::string& bytes) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

// The answer to `request`: kind A, same command and sequence, an optional
// "Code" and an optional body.
std::string userModuleAnswer(const ko::KOIMSPacket& request, std::optional<int> code,
                             const std::string& body) {
    ko::KOIMSPacket answer;
    answer.addCmdLine(request.wsCmd(), request.getSeqNum(), true, 1);
    answer.addHeader("method", request.getStringHeader("method", ""));
    if (code) answer.addIntHeader("Code", static_cast<std::uint32_t>(*code));
    if (!body.empty()) answer.addTextContent(body);
    return answer.getPacketBuffer();
}

template <typename Response>
struct UserModuleOutcome {
    kotest::CountDown done{1};
    std::shared_ptr<Response> response;
    ko::Error error;
    int calls = 0;
    std::function<void(const std::shared_ptr<Response>&, const ko::Error&)> block() {
        return [this](const std::shared_ptr<Response>& r, const ko::Error& e) {
            response = r;
            error = e;
            ++calls;
            done.arrive();
        };
    }
};

class KOIMSUserModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(kUserModuleUser);
        client->setNextSeq(7);
        client->setPeer([this](const std::string& bytes) {
            const auto request = userModuleParse(bytes);
            std::vector<std::string> answers;
            const auto method = request.getStringHeader("method", "");
            if (method == "query_status_data") {
                const auto root = ko::XmlElement::elementFromString(*request.getTextContent());
                qtids.push_back(root->attributeStringValueForName("qtid", ""));
                const auto page = pages.find(qtids.back());
                if (page == pages.end())
                    answers.push_back(userModuleAnswer(request, 500, ""));
                else if (page->second != "<silence>")
                    answers.push_back(userModuleAnswer(request, 200, page->second));
                else
                    ++silences;
                return answers;
            }
            const auto scripted = scripts.find(method);
            if (scripted == scripts.end())
                answers.push_back(userModuleAnswer(request, 200, ""));
            else
                answers.push_back(userModuleAnswer(request, scripted->second.first, scripted->second.second));
            return answers;
        });
    }

    std::string onlySent() {
        const auto sent = client->sent();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? std::string() : sent.back().bytes;
    }

    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>(clock);
    KOIMSUserModule module{client};
    // method -> (code or none, body)
    std::map<std::string, std::pair<std::optional<int>, std::string>> scripts;
    // qtid -> page body ("<silence>": no answer)
    std::map<std::string, std::string> pages;
    std::vector<std::string> qtids;
    std::atomic<int> silences{0};  // pages left unanswered so far
};

// --- Requests, byte for byte ------------------------------------------------------

TEST_F(KOIMSUserModuleTest, RequestsAreWrittenByteForByte) {
    struct Row {
        const char* name;
        std::function<void(KOIMSUserModule&, KOIMSUserModule::AckResult)> send;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"profile set keeps the setters' order, replaces a repeated key, 2.6",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetRequest>();
             request->setNickname("Tom & \"T\"");
             request->setSex(1);
             request->setHasCamera(true);
             request->setStatus(2, "busy");
             request->setNickname("Tom");
             m.userSetWithParam(request, std::move(r));
         },
         userModulePacket(
             "user 2.6 R 7", "set", {},
             "<user><account nickname=\"Tom\" sex=\"1\" has_camera=\"1\" status=\"2;busy\"/></user>")},
        {"status set, 2.0, remark joined with ;",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetStatusRequest>();
             request->setStatus(2);
             request->setStatusRemark("away");
             m.userSetStatusWithParam(request, std::move(r));
         },
         userModulePacket("user 2.0 R 7", "set", {}, "<user><account status=\"2;away\"/></user>")},
        {"status set without remark",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetStatusRequest>();
             request->setStatus(2);
             m.userSetStatusWithParam(request, std::move(r));
         },
         userModulePacket("user 2.0 R 7", "set", {}, "<user><account status=\"2\"/></user>")},
        {"login_ready never carries pubAbility",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSLoginReadyRequest>();
             request->setStatus(1);
             request->setLocaleID(2052);
             request->setImversion("3,1,0,0");
             request->setPcCode("pc9");
             request->setAbility(7455);
             request->setPubAbility(true);
             m.userLoginReadyWithParam(request, std::move(r));
         },
         userModulePacket("user 3.0 R 7", "login_ready", {},
                          "<login><user status=\"1\" localeid=\"2052\" imversion=\"3,1,0,0\" pc_code=\"pc9\" "
                          "ability=\"7455\"/>"
                          "</login>")},
        {"set_ability 1500 ms -> 1, flags given",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetAbilityRequest>();
             request->setGroup(true);
             request->setPublicAccount(false);
             request->setTime(1500);
             m.userSetAbilityWithParam(request, std::move(r));
         },
         userModulePacket(
             "user 1.0 R 7", "set_ability", {},
             "<ability_set><ability group=\"1\" public_account=\"0\" time=\"1\"/></ability_set>")},
        {"set_ability 999 ms -> 0",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetAbilityRequest>();
             request->setTime(999);
             m.userSetAbilityWithParam(request, std::move(r));
         },
         userModulePacket("user 1.0 R 7", "set_ability", {},
                          "<ability_set><ability time=\"0\"/></ability_set>")},
        {"set_ability 0 ms and no flags -> bare ability",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             m.userSetAbilityWithParam(std::make_shared<ko::KoIMSUserSetAbilityRequest>(), std::move(r));
         },
         userModulePacket("user 1.0 R 7", "set_ability", {}, "<ability_set><ability/></ability_set>")},
        {"set_device without cancel or active time",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetDeviceRequest>();
             request->setDeviceID("dev1");
             request->setType("pc");
             m.userSetDeviceWithParam(request, std::move(r));
         },
         userModulePacket("user 1.0 R 7", "set_device", {}, "<device id=\"dev1\" type=\"pc\"/>")},
        {"set_device with cancel 0 and active time",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetDeviceRequest>();
             request->setDeviceID("dev1");
             request->setType("pc");
             request->setActiveTime(1'700'000'000'999);
             request->setCancel(0);
             m.userSetDeviceWithParam(request, std::move(r));
         },
         userModulePacket("user 1.0 R 7", "set_device", {},
                          "<device id=\"dev1\" type=\"pc\" active_time=\"1700000000\" cancel=\"0\"/>")},
        {"kickout",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserKickoutRequest>();
             request->setPlatform(2);
             m.userKickoutWithParam(request, std::move(r));
         },
         userModulePacket("user 1.0 R 7", "kickout", {}, "<kickout><user platform=\"2\"/></kickout>")},
        {"set_data, 2.1, headers subid type platform",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetDataRequest>();
             request->setFields({{"group.assistant.switcher", "1"}, {"calendar.hide.switcher", "0"}});
             m.userSetDataWithParam(request, std::move(r));
         },
         userModulePacket("user 2.1 R 7", "set_data", {"subid:0", "type:1", "platform:4"},
                          "<data><field name=\"group.assistant.switcher\" value=\"1\"/>"
                          "<field name=\"calendar.hide.switcher\" value=\"0\"/></data>")},
        {"set_vip without set_time when 0",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetStickRequest>();
             request->setChatType(1);
             request->setChatId(5'000'000'000);
             request->setIsSet(true);
             m.userSetStickWithParam(request, std::move(r));
         },
         userModulePacket("user 1.1 R 7", "set_vip", {"vip_type:1"},
                          "<vip_info chat_id=\"5000000000\" chat_type=\"1\" is_set=\"1\"/>")},
        {"set_vip with set_time",
         [](KOIMSUserModule& m, KOIMSUserModule::AckResult r) {
             auto request = std::make_shared<ko::KoIMSUserSetStickRequest>();
             request->setChatType(2);
             request->setChatId(9);
             request->setSetTime(1700000000123);
             m.userSetStickWithParam(request, std::move(r));
         },
         userModulePacket(
             "user 1.1 R 7", "set_vip", {"vip_type:1"},
             "<vip_info chat_id=\"9\" chat_type=\"2\" is_set=\"0\" set_time=\"1700000000123\"/>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto fresh = std::make_shared<kotest::StubIMSClient>(clock);
        fresh->setCurrentUserID(kUserModuleUser);
        fresh->setNextSeq(7);
        fresh->setPeer([](const std::string& bytes) {
            return std::vector<std::string>{userModuleAnswer(userModuleParse(bytes), 200, "")};
        });
        KOIMSUserModule freshModule{fresh};
        UserModuleOutcome<ko::KOIMSResponseObject> outcome;
        row.send(freshModule, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        ASSERT_EQ(fresh->sent().size(), 1u);
        EXPECT_EQ(fresh->sent()[0].bytes, row.expected);
        EXPECT_EQ(fresh->sent()[0].destination, 0);
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->ackCode(), 200);
        EXPECT_FALSE(outcome.error);
    }
}

TEST_F(KOIMSUserModuleTest, ProfileQueryAndGetDataWriteTheirFieldLists) {
    struct Row {
        std::vector<std::string> fields;
        std::string body;
    };
    const std::vector<Row> queries = {
        {{},
         "<query fields=\"zantoid;key;nickname;personal_comment;email;head;name;sex;birthday;phone;"
         "friendly_level;tmsg_policy;\"/>"},
        {{"key", "zantoid"}, "<query fields=\"key;zantoid\"/>"},
    };
    for (const auto& row : queries) {
        ko::KoIMSUserQueryRequest request;
        request.setQueryFields(row.fields);
        EXPECT_EQ(request.toPacketWithSeq(7, kUserModuleUser)->getPacketBuffer(),
                  userModulePacket("user 3.0 R 7", "query", {}, row.body));
        EXPECT_EQ(request.uid(), kUserModuleUser);
    }
    auto one = std::make_shared<ko::KoIMSUserGetDataRequest>();
    one->setFields({"group.assistant.switcher"});
    UserModuleOutcome<ko::KoIMSUserGetDataResponse> outcome;
    module.userGetDataWithParam(one, outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    EXPECT_EQ(onlySent(), userModulePacket("user 2.1 R 7", "get_data", {"subid:0", "platform:4"},
                                           "<data field=\"group.assistant.switcher\"/>"));
}

TEST_F(KOIMSUserModuleTest, OfflineStatusSendsNothingAndCompletesAtOnce) {
    kotest::LogCapture log;
    auto request = std::make_shared<ko::KoIMSUserSetStatusRequest>();
    request->setStatus(ko::KoIMSUserSetStatusRequest::kOfflineStatus);
    UserModuleOutcome<ko::KOIMSResponseObject> outcome;
    module.userSetStatusWithParam(request, outcome.block());
    EXPECT_EQ(outcome.calls, 1);  // on the caller's thread, before returning
    EXPECT_FALSE(outcome.response);
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(client->sent().empty());
    bool logged = false;
    for (const auto& line : log.lines()) logged |= line.message.find("用户手动离线--->") != std::string::npos;
    EXPECT_TRUE(logged);
    module.userSetStatusWithParam(request, nullptr);  // no completion: nothing is called
}

TEST_F(KOIMSUserModuleTest, LoginReadyJudgesTheAnswerCode) {
    struct Row {
        std::optional<int> code;
        int ackCode;
        bool error;
    };
    for (const Row& row : {Row{200, 200, false}, Row{403, 403, true}, Row{std::nullopt, -1, true}}) {
        SCOPED_TRACE(row.ackCode);
        scripts["login_ready"] = {row.code, ""};
        UserModuleOutcome<ko::KOIMSResponseObject> outcome;
        module.userLoginReadyWithParam(std::make_shared<ko::KoIMSLoginReadyRequest>(), outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->ackCode(), row.ackCode);
        EXPECT_EQ(static_cast<bool>(outcome.error), row.error);
        if (row.error) {
            EXPECT_EQ(outcome.error.domain, "com.zanto.ko.server.login_ready");
            EXPECT_EQ(outcome.error.code, row.ackCode);
        }
    }
}

TEST_F(KOIMSUserModuleTest, OtherCodesAreHandedOnNotJudged) {
    scripts["set_vip"] = {std::nullopt, ""};
    UserModuleOutcome<ko::KOIMSResponseObject> outcome;
    module.userSetStickWithParam(std::make_shared<ko::KoIMSUserSetStickRequest>(), outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->ackCode(), -1);
    EXPECT_FALSE(outcome.error);
}

TEST_F(KOIMSUserModuleTest, TransportErrorsArePassedOnUnchanged) {
    client->setLinkUp(false);
    UserModuleOutcome<ko::KoIMSUserQueryResult> outcome;
    module.userQueryWithFields({}, outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(outcome.error.domain, "Server");
    EXPECT_EQ(outcome.error.code, -1);
}

// --- Answer readers ----------------------------------------------------------------

TEST_F(KOIMSUserModuleTest, ProfileAnswerWithOnlyNicknameAndSex) {
    scripts["query"] = {200, "<user><account nickname=\"Tom\" sex=\"1\"/></user>"};
    UserModuleOutcome<ko::KoIMSUserQueryResult> outcome;
    module.userQueryWithFields({"nickname", "sex"}, outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    ASSERT_TRUE(outcome.response);
    const auto& r = *outcome.response;
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(r.error());
    EXPECT_EQ(r.ackCode(), 200);
    EXPECT_EQ(r.nickname(), "Tom");
    EXPECT_EQ(r.sex(), 1);
    for (const auto* text : {&r.zantoid(), &r.key(), &r.email(), &r.head(), &r.name(), &r.account_type(),
                             &r.vitality(), &r.logo(), &r.staffNextQtid()})
        EXPECT_FALSE(*text);
    EXPECT_FALSE(r.visible() || r.sns_visible() || r.email_fixed() || r.authed());
    EXPECT_EQ(r.friendly_level() + r.tmsg_policy() + r.wealth() + r.psp_msg_count() + r.corp_id(), 0);
}

TEST_F(KOIMSUserModuleTest, ProfileAnswerBodiesThatCannotBeRead) {
    struct Row {
        const char* name;
        std::string body;
        bool resultError;
        bool parserError;
    };
    const std::vector<Row> rows = {
        {"no account child: code only, no error", "<user/>", false, false},
        {"empty body: the result's error, no second error", "", true, false},
        {"broken XML: the result's error and the parser's", "<user><account", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        scripts["query"] = {200, row.body};
        UserModuleOutcome<ko::KoIMSUserQueryResult> outcome;
        module.userQueryWithFields({}, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->ackCode(), 200);
        EXPECT_EQ(static_cast<bool>(outcome.error), row.parserError);
        ASSERT_EQ(outcome.response->error().has_value(), row.resultError);
        if (row.resultError) {
            EXPECT_EQ(outcome.response->error()->domain, "com.zanto.ko");
            EXPECT_EQ(outcome.response->error()->code, -1);
            EXPECT_EQ(outcome.response->error()->userInfo.value("failureReason", ""),
                      "userQueryWithFields parse xml failed.");
        }
    }
}

TEST_F(KOIMSUserModuleTest, GetDataKeepsOnlyCompleteOkEntries) {
    scripts["get_data"] = {200,
                           "<data><field name=\"a\" value=\"1\" result=\"ok\"/>"
                           "<field name=\"b\" value=\"2\" result=\"fail\"/><field name=\"c\" result=\"ok\"/>"
                           "<field name=\"d\" value=\"4\" result=\"OK\"/></data>"};
    UserModuleOutcome<ko::KoIMSUserGetDataResponse> outcome;
    auto request = std::make_shared<ko::KoIMSUserGetDataRequest>();
    request->setFields({"a", "b", "c", "d"});
    module.userGetDataWithParam(request, outcome.block());
    ASSERT_TRUE(outcome.done.waitFor());
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->fileds(), nlohmann::ordered_json({{"a", "1"}}));

    scripts["get_data"] = {200, "<<"};
    UserModuleOutcome<ko::KoIMSUserGetDataResponse> broken;
    module.userGetDataWithParam(request, broken.block());
    ASSERT_TRUE(broken.done.waitFor());
    ASSERT_TRUE(broken.response && broken.response->error());
    EXPECT_EQ(broken.response->error()->userInfo.value("failureReason", ""),
              "userGetDataWithParam parse xml failed.");
    EXPECT_TRUE(broken.error);
}

// --- Status data, paged ------------------------------------------------------------

TEST_F(KOIMSUserModuleTest, StatusDataPagesOverThePublicAccountLink) {
    pages["1"] =
        "<query has_next=\"1\" next_qtid=\"p2\"><corporation corp_id=\"123\" short_name=\"Z\"/>"
        "<event source=\"s1\" type=\"t1\" key=\"k1\"/><event source=\"s2\"/></query>";
    pages["p2"] = "<query has_next=\"true\" next_qtid=\"p3\"><event key=\"k3\"/></query>";
    pages["p3"] =
        "<query has_next=\"0\" next_qtid=\"p4\"><ee user_id=\"1001\" status=\"2\"/>"
        "<event key=\"k4\"/><event key=\"k5\"/></query>";
    UserModuleOutcome<ko::KoIMSUserQueryStatusDataResponse> outcome;
    module.userQueryStatusDataWithLastQtid("(null)", "md5x", outcome.block());
    EXPECT_EQ(outcome.calls, 1);  // the call blocks until the last page
    EXPECT_EQ(qtids, (std::vector<std::string>{"1", "p2", "p3"}));
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& packet : sent) EXPECT_EQ(packet.destination, 1);
    EXPECT_EQ(sent[0].bytes,
              userModulePacket("query 1.0 R 7", "query_status_data", {},
                               "<query qtid=\"1\" device_id=\"" + ko::Environment::getMacAddress() +
                                   "\" device_md5=\"md5x\" client_ability=\"1\"/>"));
    ASSERT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.error);
    const auto& events = outcome.response->events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0]->source(), "s1");
    EXPECT_EQ(events[0]->type(), "t1");
    EXPECT_FALSE(events[1]->key());
    EXPECT_EQ(events[4]->key(), "k5");
    // Only the last page's values; "authed" absent, the status a number.
    EXPECT_EQ(outcome.response->changedProperties(),
              nlohmann::ordered_json({{"next_qtid", "p4"}, {"user_id", "1001"}, {"status", 2}}));
    EXPECT_FALSE(outcome.response->hasNext());
}

TEST_F(KOIMSUserModuleTest, StatusDataRunEnds) {
    struct Row {
        const char* name;
        std::map<std::string, std::string> pages;
        std::size_t requests;
        std::size_t events;
        bool error;
    };
    const std::vector<Row> rows = {
        {"has_next without next_qtid",
         {{"q0", "<query has_next=\"1\"><event key=\"a\"/></query>"}},
         1,
         1,
         false},
        {"an unreadable page keeps the earlier events",
         {{"q0", "<query has_next=\"1\" next_qtid=\"q1\"><event key=\"a\"/></query>"}, {"q1", "<query"}},
         2,
         1,
         true},
        {"a link error mid-run keeps the earlier events",
         {{"q0", "<query has_next=\"1\" next_qtid=\"q1\"><event key=\"a\"/><event key=\"b\"/></query>"},
          {"q1", "<silence>"}},
         2,
         2,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        pages = row.pages;
        qtids.clear();
        silences = 0;
        UserModuleOutcome<ko::KoIMSUserQueryStatusDataResponse> outcome;
        std::thread([&] { module.userQueryStatusDataWithLastQtid("q0", "", outcome.block()); }).detach();
        // A silent page ends by the packet's time-out on the manual clock; the
        // clock moves only once a page went unanswered, so a slow answer is
        // never overtaken by its time-out.
        while (!outcome.done.waitFor(std::chrono::milliseconds(20)))
            if (silences > 0) clock->advance(std::chrono::seconds(11));
        EXPECT_EQ(qtids.size(), row.requests);
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->events().size(), row.events);
        EXPECT_EQ(static_cast<bool>(outcome.error), row.error);
    }
}

TEST_F(KOIMSUserModuleTest, StatusDataNullMarkerAndCorporationNumber) {
    ko::KoIMSUserQueryStatusDataResponse response;
    response.getValueFromXMLElement(*ko::XmlElement::elementFromString(
        "<q><corporation corp_id=\"123\" logo=\"L\"/><ee authed=\"1\"/></q>"));
    EXPECT_FALSE(response.nextQtid());
    EXPECT_EQ(
        response.changedProperties(),
        nlohmann::ordered_json({{"next_qtid", nullptr}, {"logo", "L"}, {"corp_id", 123}, {"authed", true}}));
}

TEST_F(KOIMSUserModuleTest, StatusDataIsRefusedOnTheDataQueue) {
    kotest::LogCapture log;
    auto queue = ko::SerialQueue::create("dataQueue");
    UserModuleOutcome<ko::KoIMSUserQueryStatusDataResponse> outcome;
    queue->async([&] { module.userQueryStatusDataWithLastQtid("", "", outcome.block()); });
    ASSERT_TRUE(outcome.done.waitFor());
    EXPECT_EQ(outcome.error.domain, "com.zanto.ko.server");
    EXPECT_EQ(outcome.error.code, -1);
    EXPECT_TRUE(client->sent().empty());
    EXPECT_EQ(log.errorsContaining("query_status_data refused"), 1);
}

// --- Notices -----------------------------------------------------------------------

TEST_F(KOIMSUserModuleTest, NoticesBecomeEvents) {
    struct Row {
        const char* name;
        std::string notice;
        bool raised;
        std::function<void(const std::any&)> check;
        const char* logged;
    };
    const std::vector<Row> rows = {
        {"kickout without headers", kotest::stubNotice("user", "kickout", {}, ""), true,
         [](const std::any& data) {
             const auto k = std::any_cast<std::shared_ptr<ko::KoIMSUserKickoutResponse>>(data);
             EXPECT_EQ(k->reason(), 0);
             EXPECT_EQ(k->fromPlatform(), 0);
             EXPECT_FALSE(k->clearAcc());
             EXPECT_EQ(k->ackCode(), -1);
         },
         nullptr},
        {"kickout with headers",
         kotest::stubNotice("user", "kickout", {"Code:200", "reason:3", "from_plat:2", "clear_acc:1"}, ""),
         true,
         [](const std::any& data) {
             const auto k = std::any_cast<std::shared_ptr<ko::KoIMSUserKickoutResponse>>(data);
             EXPECT_EQ(k->reason(), 3);
             EXPECT_EQ(k->fromPlatform(), 2);
             EXPECT_TRUE(k->clearAcc());
             EXPECT_EQ(k->ackCode(), 200);
         },
         nullptr},
        {"set_vip_notify2",
         kotest::stubNotice(
             "user", "set_vip_notify2", {},
             "<vip_info chat_id=\"5000000000\" chat_type=\"2\" is_set=\"1\" set_time=\"77\"/>"),
         true,
         [](const std::any& data) {
             const auto s = std::any_cast<std::shared_ptr<ko::KoIMSSetStickNotifyResponse>>(data);
             EXPECT_EQ(s->chatId(), 5'000'000'000);
             EXPECT_EQ(s->chatType(), 2);
             EXPECT_TRUE(s->isSet());
             EXPECT_EQ(s->setTime(), 77);
         },
         nullptr},
        {"set_vip_notify2 with another root", kotest::stubNotice("user", "set_vip_notify2", {}, "<other/>"),
         true, [](const std::any& data) { EXPECT_FALSE(data.has_value()); }, nullptr},
        {"set_vip_notify2 without body", kotest::stubNotice("user", "set_vip_notify2", {}, ""), false,
         nullptr, "set_vip_notify2 textContent empty"},
        {"set_vip_notify2 broken body", kotest::stubNotice("user", "set_vip_notify2", {}, "<vip_info"), false,
         nullptr, "set_vip_notify2 parse xml fail"},
        {"set_data_notify",
         kotest::stubNotice("user", "set_data_notify", {},
                            "<data><field name=\"group.assistant.switcher\" value=\"0\"/>"
                            "<field name=\"calendar.hide.switcher\"/></data>"),
         true,
         [](const std::any& data) {
             const auto n = std::any_cast<std::shared_ptr<ko::KoIMSUserSetDataNotify>>(data);
             const auto fields = n->changedFieldList();
             ASSERT_EQ(fields.size(), 2u);
             EXPECT_EQ(fields[0]->filedName(), "group.assistant.switcher");
             EXPECT_EQ(fields[0]->value(), "0");
             EXPECT_EQ(fields[1]->filedName(), "calendar.hide.switcher");
             EXPECT_EQ(fields[1]->value(), "");
         },
         nullptr},
        {"set_data_notify with another root", kotest::stubNotice("user", "set_data_notify", {}, "<list/>"),
         true, [](const std::any& data) { EXPECT_FALSE(data.has_value()); }, nullptr},
        {"set_data_notify without body", kotest::stubNotice("user", "set_data_notify", {}, ""), false,
         nullptr, "set_data_notify textContent empty"},
        {"set_data_notify broken body", kotest::stubNotice("user", "set_data_notify", {}, "<data><"), false,
         nullptr, "set_data_notify parse xml fail"},
        {"notify", kotest::stubNotice("user", "notify", {}, "<x/>"), false, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kotest::LogCapture log;
        auto stub = std::make_shared<kotest::StubIMSClient>(clock);
        auto userModule = std::make_shared<KOIMSUserModule>(stub);
        const auto packet = std::make_shared<ko::KOIMSPacket>(userModuleParse(row.notice));
        EXPECT_TRUE(userModule->handleNotification(packet));
        const auto events = stub->events();
        ASSERT_EQ(events.size(), row.raised ? 1u : 0u);
        if (row.raised) {
            EXPECT_EQ(events[0]->module(), "user");
            EXPECT_EQ(events[0]->function(), packet->getStringHeader("method", ""));
            row.check(events[0]->data());
        }
        int matching = 0;
        for (const auto& line : log.lines())
            if (line.tag.find("KOIMSUserModule") != std::string::npos) {
                ++matching;
                if (row.logged) {
                    EXPECT_EQ(line.message, row.logged);
                }
            }
        EXPECT_EQ(matching, row.logged ? 1 : 0);
    }
}

}  // namespace
