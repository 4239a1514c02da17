// The "config" module against the stub client: the request with and without
// the remembered tag byte for byte, the configuration reader as a table, the
// answers that carry no configuration, and the "log" lines.
#include "Biz/IMS/KOIMSConfigModule.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Util/Environment.h"
#include "StubIMSClient.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

namespace {

using Json = nlohmann::ordered_json;
using ko::KOIMSConfigModule;

ko::KOIMSPacket configModuleParse(const std::string& bytes) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

// The answer to `request` with an optional "ctag" and body.
std::string configModuleAnswer(const ko::KOIMSPacket& request, int code, const std::string& ctag,
                               const std::string& body) {
    ko::KOIMSPacket answer;
    answer.addCmdLine(request.wsCmd(), request.getSeqNum(), true, 2);
    answer.addHeader("method", request.getStringHeader("method", ""));
    answer.addIntHeader("Code", static_cast<std::uint32_t>(code));
    if (!ctag.empty()) answer.addHeader("ctag", ctag);
    if (!body.empty()) answer.addTextContent(body);
    return answer.getPacketBuffer();
}

struct ConfigModuleOutcome {
    kotest::CountDown done{1};
    std::shared_ptr<ko::KOIMSResponseObject> response;
    ko::Error error;
    KOIMSConfigModule::ConfigResult block() {
        return [this](const std::shared_ptr<ko::KOIMSResponseObject>& r, const ko::Error& e) {
            response = r;
            error = e;
            done.arrive();
        };
    }
};

class KOIMSConfigModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setNextSeq(7);
        client->setPeer([this](const std::string& bytes) -> std::vector<std::string> {
            const auto request = configModuleParse(bytes);
            if (request.wsCmd() != "config") return {};
            return {configModuleAnswer(request, answerCode, answerTag, answerBody)};
        });
    }

    // One round trip; the response (null on a transport error) and the error.
    ConfigModuleOutcome& fetch() {
        outcomes.push_back(std::make_unique<ConfigModuleOutcome>());
        module->configGetDynamicConfig(outcomes.back()->block());
        EXPECT_TRUE(outcomes.back()->done.waitFor());
        return *outcomes.back();
    }
    std::vector<Json> dictionariesOf(const ko::KOIMSResponseObject& response) {
        std::vector<Json> out;
        for (const auto& any : response.data()) out.push_back(std::any_cast<Json>(any));
        return out;
    }

    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>();
    std::shared_ptr<KOIMSConfigModule> module = std::make_shared<KOIMSConfigModule>(client, "10.0.0.9");
    int answerCode = 200;
    std::string answerTag;
    std::string answerBody = "<config/>";
    std::vector<std::unique_ptr<ConfigModuleOutcome>> outcomes;
};

TEST_F(KOIMSConfigModuleTest, TheTagOfTheLastAnswerTravelsWithTheNextRequest) {
    const std::string version =
        "client_version:" + ko::Environment::versionNameInServerFormat() + "_" + ko::Environment::buildTime();
    answerTag = "v42";
    EXPECT_EQ(fetch().response->ackCode(), 200);
    EXPECT_EQ(module->cTag(), "v42");
    answerTag.clear();
    fetch();
    EXPECT_EQ(module->cTag(), "");
    fetch();

    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].bytes,
              "config 2.0 R 7\r\nmethod:get_dynamic_config\r\n" + version + "\r\nuid:1001\r\n\r\n");
    EXPECT_EQ(sent[1].bytes, "config 2.0 R 8\r\nmethod:get_dynamic_config\r\nctag:v42\r\n" + version +
                                 "\r\nuid:1001\r\n\r\n");
    EXPECT_EQ(sent[2].bytes,
              "config 2.0 R 9\r\nmethod:get_dynamic_config\r\n" + version + "\r\nuid:1001\r\n\r\n");
}

TEST_F(KOIMSConfigModuleTest, ABodyThatIsNoXmlKeepsCodeAndTagAndCarriesTheError) {
    for (const std::string body : {"not xml at all", "", "<config><groupfile></config>"}) {
        SCOPED_TRACE(body);
        answerCode = 403;
        answerTag = "t" + std::to_string(body.size());
        answerBody = body;
        auto& outcome = fetch();
        ASSERT_TRUE(outcome.response);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.response->ackCode(), 403);
        EXPECT_TRUE(outcome.response->data().empty());
        ASSERT_TRUE(outcome.response->error());
        EXPECT_EQ(outcome.response->error()->domain, "com.zanto.ko");
        EXPECT_EQ(outcome.response->error()->code, -1);
        EXPECT_EQ(outcome.response->error()->userInfo.value(ko::kKOIMSFailureReasonKey, ""),
                  "configGetDynamicConfig parse xml failed.");
        EXPECT_EQ(module->cTag(), answerTag);
    }
}

TEST_F(KOIMSConfigModuleTest, ALinkErrorLeavesTheTagAlone) {
    module->setCTag("kept");
    client->setLinkUp(false);
    auto& outcome = fetch();
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(outcome.error.domain, "Server");
    EXPECT_EQ(outcome.error.code, -1);
    EXPECT_EQ(module->cTag(), "kept");
}

TEST_F(KOIMSConfigModuleTest, AMissingCompletionIsTolerated) {
    answerTag = "quiet";
    module->configGetDynamicConfig(nullptr);
    client->waitIdle();
    EXPECT_EQ(module->cTag(), "quiet");
    client->setLinkUp(false);
    module->configGetDynamicConfig(nullptr);
    client->waitIdle();
    EXPECT_EQ(module->cTag(), "quiet");
}

TEST_F(KOIMSConfigModuleTest, AnAnswerComesAsFiveDictionaries) {
    answerBody = R"(<anything><GroupFile switch="1" max_file_size="9"/><tarn switch="1"/></anything>)";
    auto& outcome = fetch();
    ASSERT_TRUE(outcome.response);
    EXPECT_FALSE(outcome.response->error());
    const auto dictionaries = dictionariesOf(*outcome.response);
    ASSERT_EQ(dictionaries.size(), 5u);
    EXPECT_EQ(dictionaries[0], (Json{{"switch", "1"}, {"max_file_size", "9"}, {"pic_size", "5242880"}}));
    EXPECT_EQ(dictionaries[1], (Json{{"switch", "1"}, {"max_user_file_size", "4294967296"}}));
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(dictionaries[i], Json::object()) << i;
}

// One expectation on the reader: the key of a dictionary after reading `xml`
// (the root's children), or its absence.
struct ConfigReaderRow {
    const char* what;
    const char* xml;
    KOIMSConfigModule::Dictionary dictionary;
    const char* key;
    std::optional<Json> expected;  // none: the key is absent
};

TEST(KOIMSConfigModuleReaderTest, ElementsAreReadAsTheTableSays) {
    using D = KOIMSConfigModule::Dictionary;
    const std::vector<ConfigReaderRow> rows = {
        {"name compared lower-cased", R"(<GroupFile switch="1"/>)", D::kBasic, "switch", "1"},
        {"groupfile defaults", "<groupfile/>", D::kBasic, "switch", "0"},
        {"groupfile defaults", "<groupfile/>", D::kBasic, "max_file_size", "1073741824"},
        {"groupfile defaults", "<groupfile/>", D::kBasic, "pic_size", "5242880"},
        {"tarn's switch in the file dictionary", R"(<groupfile/><tarn switch="1"/>)", D::kFile, "switch",
         "1"},
        {"tarn leaves basic's switch alone", R"(<groupfile/><tarn switch="1"/>)", D::kBasic, "switch", "0"},
        {"tarn default", "<tarn/>", D::kFile, "max_user_file_size", "4294967296"},
        {"mac_family_win_pop", R"(<mac_family_win_pop switch="1"/>)", D::kBasic, "mac_family_win_pop", "1"},
        {"mac_family_win_pop default", "<mac_family_win_pop/>", D::kBasic, "mac_family_win_pop", "0"},
        {"unitysearch first", R"(<unitysearch first="3"/>)", D::kBasic, "search_loading_time", "3"},
        {"unitysearch without second", R"(<unitysearch first="3"/>)", D::kBasic, "search_error_time",
         std::nullopt},
        {"a later unitysearch removes a missing key", R"(<unitysearch second="5"/><UNITYSEARCH first="1"/>)",
         D::kBasic, "search_error_time", std::nullopt},
        {"unitysearch topic", R"(<unitysearch topic_switch="1"/>)", D::kBasic, "search_topic_switch", "1"},
        {"msg_cancel default", "<msg_cancel/>", D::kBasic, "time_limit", "120"},
        {"relay without days", "<relay/>", D::kBasic, "pic_due_days", std::nullopt},
        {"relay days", R"(<relay pic_due_days="7"/>)", D::kBasic, "pic_due_days", "7"},
        {"kchat default", "<kchat/>", D::kBasic, "max_kchat_count_in_kchatgroup", "0"},
        {"relogin", R"(<relogin max_delay_ms="3000"/>)", D::kBasic, "max_delay_ms", "3000"},
        {"relogin default", R"(<relogin max_delay_ms="3000"/>)", D::kBasic, "retry_interval_s", "0"},
        {"http_detect whole",
         R"(<http_detect accumulation_counts="1" accumulation_minutes="2" high_frequency_minutes="3" high_frequnecy_counts="4" switch="1"/>)",
         D::kBasic, "http_detect",
         Json{{"accumulation_counts", "1"},
              {"accumulation_minutes", "2"},
              {"high_frequency_minutes", "3"},
              {"high_frequnecy_counts", "4"},
              {"switch", "1"}}},
        {"http_detect missing one", R"(<http_detect switch="1" accumulation_counts="5"/>)", D::kBasic,
         "http_detect", Json{{"accumulation_counts", "5"}, {"switch", "1"}}},
        {"voip attribute", R"(<voip multi_conf_max_members="30"/>)", D::kCallTimeouts,
         "multi_conf_max_members", "30"},
        {"voip default", "<voip/>", D::kCallTimeouts, "udp_ping_port_list", "5001"},
        {"voip media server default", "<voip/>", D::kCallTimeouts, "media_server_ip_list", "10.0.0.9"},
        {"no voip, no keys", "<tarn/>", D::kCallTimeouts, "udp_ping_port_list", std::nullopt},
        {"pstn list",
         "<pstn><skype_meeting_confid_regex_list><item>a</item><item/><item>b</item>"
         "</skype_meeting_confid_regex_list></pstn>",
         D::kTelephone, "skype_meeting_confid_regex_list", Json{"a", "", "b"}},
        {"pstn text", "<pstn><auto_dial_key_interval>300</auto_dial_key_interval></pstn>", D::kTelephone,
         "auto_dial_key_interval", "300"},
        {"pstn child differing in case", "<pstn><Auto_Dial_Key_Interval>300</Auto_Dial_Key_Interval></pstn>",
         D::kTelephone, "Auto_Dial_Key_Interval", std::nullopt},
        {"pstn child differing in case", "<pstn><Auto_Dial_Key_Interval>300</Auto_Dial_Key_Interval></pstn>",
         D::kTelephone, "auto_dial_key_interval", std::nullopt},
        {"card pattern",
         "<voip_invite_meeting><card_pattern><invite_meeting_time_regex_list><item>t</item>"
         "</invite_meeting_time_regex_list></card_pattern></voip_invite_meeting>",
         D::kMeetingPatterns, "invite_meeting_time_regex_list", Json{"t"}},
        {"web entry pattern",
         "<voip_invite_meeting><voip_web_entry_url_pattern><item>u</item></voip_web_entry_url_pattern>"
         "</voip_invite_meeting>",
         D::kMeetingPatterns, "voip_web_entry_url_pattern", Json{"u"}},
        {"hint with empty type", R"(<risk_msg><hint><send><chinese>x</chinese></send></hint></risk_msg>)",
         D::kBasic, "risk_msg", Json::array({Json{{"", Json::array()}}})},
        {"hints",
         "<risk_msg><HINT type=\"url\"><send><Chinese>c</Chinese><english></english><english>e</english>"
         "<other>o</other></send><recv/></HINT><note/></risk_msg>",
         D::kBasic, "risk_msg",
         Json::array({Json{{"url", Json::array({Json{{"send", Json::array({Json{{"chinese", "c"}},
                                                                           Json{{"english", "e"}}})}},
                                                Json{{"recv", Json::array()}}})}}})},
        {"unknown element ignored", R"(<something switch="1"/>)", D::kBasic, "switch", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto root = ko::XmlElement::elementFromString(std::string("<config>") + row.xml + "</config>");
        ASSERT_TRUE(root);
        const auto dictionaries = KOIMSConfigModule::readDynamicConfig(*root, "10.0.0.9");
        ASSERT_EQ(dictionaries.size(), 5u);
        const auto& dictionary = dictionaries[row.dictionary];
        if (!row.expected) {
            EXPECT_FALSE(dictionary.contains(row.key)) << dictionary.dump();
        } else {
            ASSERT_TRUE(dictionary.contains(row.key)) << dictionary.dump();
            EXPECT_EQ(dictionary[row.key], *row.expected);
        }
    }
}

TEST(KOIMSConfigModuleReaderTest, VoipAlwaysWritesItsTwentyTwoKeys) {
    const auto root = ko::XmlElement::elementFromString(R"(<c><voip rtp_pkg_max_interval="4"/></c>)");
    const auto voip = KOIMSConfigModule::readDynamicConfig(*root, "m")[KOIMSConfigModule::kCallTimeouts];
    EXPECT_EQ(voip.size(), 22u);
    EXPECT_EQ(voip["rtp_pkg_max_interval"], "4");
    EXPECT_EQ(voip["dual_voip_outcoming_timeout"], "30");
    EXPECT_EQ(voip["voip_multi_conf_max_members"], "50");
}

class KOIMSConfigModuleLogTest : public KOIMSConfigModuleTest {};

TEST_F(KOIMSConfigModuleLogTest, ALocalLogLineIsSentOnlyWhileConnected) {
    module->sendLog("hello");
    client->setLinkUp(false);
    module->sendLog("dropped");
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes,
              "log 1.0 R 7\r\nmethod:LocalLog\r\nuid:1001\r\nclient_type:1\r\n"
              "Content-Length:5\r\nContent-Type:text\r\n\r\nhello");
}

TEST_F(KOIMSConfigModuleLogTest, AStatisticLineNamesAccountRoleVersionAndTime) {
    client->setZantoer(true);
    module->sendLog("login", "cost=3", "alice");
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto body = configModuleParse(sent[0].bytes).getTextContent().value_or("");
    const std::string head = "op=login cost=3 platform=4 account=alice zantoer=1 ver=" +
                             ko::Environment::versionNameInServerFormat() + " logtime=";
    ASSERT_EQ(body.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(body.substr(head.size()),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}:\d{2}:\d{2}:\d{3})")))
        << body;
}

TEST_F(KOIMSConfigModuleLogTest, ParametersGoAsJsonOrAnErrorLineIsWritten) {
    module->sendLog("click", Json{{"button", "ok"}, {"count", 2}});
    {
        const auto sent = client->sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(configModuleParse(sent[0].bytes).getTextContent().value_or(""),
                  R"(op=click data={"button":"ok","count":"2"})");
    }
    kotest::LogCapture capture;
    module->sendLog("click", Json());
    module->sendLog("click", Json::array({1}));
    EXPECT_EQ(client->sent().size(), 1u);
    EXPECT_EQ(capture.errorsContaining("sendlog params to string error or params string is empty"), 2);
}

}  // namespace
