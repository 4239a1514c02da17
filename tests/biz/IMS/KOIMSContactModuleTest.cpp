// The "contact" module against the stub client: the query body as a table of
// parameter sets, the profile record's attribute rules (camera, cli_version,
// remark names), presence and device answers, and the notifications with
// their events and the local-device rules.
#include "Biz/IMS/KOIMSContactModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/XmlElement.h"
#include "StubIMSClient.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::KOIMSContactModule;

ko::KOIMSPacket contactModuleParse(const std::string& bytes) {
    ko::KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

ko::KOIMSPacket contactModuleAnswer(int code, const std::string& body) {
    ko::KOIMSPacket answer;
    answer.addCmdLine("contact", 1, true, 4);
    answer.addHeader("method", "query");
    if (code >= 0) answer.addIntHeader("Code", static_cast<std::uint32_t>(code));
    if (!body.empty()) answer.addTextContent(body);
    return contactModuleParse(answer.getPacketBuffer());
}

std::shared_ptr<ko::KOIMSPacket> contactModuleNotice(const std::string& method, const std::string& body) {
    return std::make_shared<ko::KOIMSPacket>(
        contactModuleParse(kotest::stubNotice("contact", method, {}, body)));
}

TEST(KOIMSContactModule, QueryBodies) {
    const std::string defaults =
        "zantoid;status;nickname;personal_comment;head;name;birthday;sex;team_id;cli_type;friendly_level;"
        "friend_relation;zantoer_info;friendee_relation;corp_relation";
    struct Case {
        const char* name;
        ko::KOIMSConQueryObject query;
        std::string body;
    };
    ko::KOIMSConQueryObject byIds;
    byIds.uids = std::vector<std::int64_t>{1, 2};
    byIds.timestamps = std::vector<std::int64_t>{};
    byIds.queryFields = std::vector<std::string>{"cli_ver"};
    byIds.shouldQueryMonicker = true;
    ko::KOIMSConQueryObject byPhones;
    byPhones.phones = std::vector<std::string>{};
    byPhones.queryFields = std::vector<std::string>{};
    ko::KOIMSConQueryObject byNames;
    byNames.zantoid = std::vector<std::string>{"a", "b"};
    byNames.timestamps = std::vector<std::int64_t>{5, 6};
    const std::vector<Case> cases = {
        {"nothing", {}, "<query fields=\"" + defaults + "\"/>"},
        {"ids, empty timestamps, remark names", byIds,
         "<query fields=\"cli_ver\" id=\"1;2\"><item biz_type=\"1\"/></query>"},
        {"empty phones", byPhones, "<query fields=\"" + defaults + "\" is_phone=\"false\" phones=\"\"/>"},
        {"account names", byNames,
         "<query fields=\"" + defaults + "\" timestamp=\"5;6\" is_uname=\"true\" zantoid=\"a;b\"/>"},
    };
    for (const auto& c : cases) {
        const auto packet = c.query.toPacketWithSeq(3, 1001);
        const std::string bytes = packet->getPacketBuffer();
        EXPECT_EQ(bytes.substr(0, bytes.find("Content-Length")),
                  "contact 4.0 R 3\r\nmethod:query\r\nuid:1001\r\n")
            << c.name;
        EXPECT_EQ(packet->getTextContent().value_or(""), c.body) << c.name;
    }
}

TEST(KOIMSContactModule, ProfileRecordRules) {
    struct Case {
        const char* name;
        std::string element;
        bool camera;
        std::optional<std::string> cliVer;
        std::optional<std::string> monicker;
        std::int64_t imid;
    };
    const std::vector<Case> cases = {
        {"has_camera wins", R"(<c imid="5" camera="1" has_camera="0" cli_ver="x"/>)", false, std::nullopt,
         std::nullopt, 5},
        {"camera alone", R"(<c camera="true" cli_version="3.1"/>)", true, "3.1", std::nullopt, 0},
        {"remark item", R"(<c monicker="m"><item biz_type="1" biz_id="1" biz_data="r"/></c>)", false,
         std::nullopt, "r", 0},
        {"empty remark item", R"(<c monicker="m"><item biz_type="1" biz_id="1" biz_data=""/></c>)", false,
         std::nullopt, "m", 0},
        {"other item", R"(<c><item biz_type="2" biz_id="1" biz_data="z"/></c>)", false, std::nullopt,
         std::nullopt, 0},
    };
    for (const auto& c : cases) {
        ko::KoIMSContactResult record;
        record.getValueFromXMLElement(*ko::XmlElement::elementFromString(c.element));
        EXPECT_EQ(record.has_camera, c.camera) << c.name;
        EXPECT_EQ(record.cli_ver, c.cliVer) << c.name;
        EXPECT_EQ(record.monicker, c.monicker) << c.name;
        EXPECT_EQ(record.imid, c.imid) << c.name;
    }
    ko::KoIMSContactResult full;
    full.getValueFromXMLElement(*ko::XmlElement::elementFromString(
        R"(<c imid="7" zantoid="z" nickname="n" status="2" timestamp="99" friend_relation="3" corp_relation="4" is_ipad="y" sex="1" show_name="S"/>)"));
    EXPECT_EQ(full.imid, 7);
    EXPECT_EQ(full.zantoid, "z");
    EXPECT_EQ(full.timestamp(), 99);
    EXPECT_EQ(full.friend_relation, 3u);
    EXPECT_EQ(full.corp_relation, 4u);
    EXPECT_TRUE(full.is_ipad);
    EXPECT_EQ(full.show_name, "S");
    EXPECT_FALSE(full.wealth);
}

TEST(KOIMSContactModule, QueryAnswers) {
    const auto [list, listError] =
        KOIMSContactModule::readQueryAnswer(contactModuleAnswer(200, R"(<r><c imid="1"/><c imid="2"/></r>)"));
    EXPECT_FALSE(listError);
    ASSERT_EQ(list->data().size(), 2u);
    EXPECT_EQ(std::any_cast<std::shared_ptr<ko::KoIMSContactResult>>(list->data()[1])->imid, 2);
    const auto [empty, emptyError] = KOIMSContactModule::readQueryAnswer(contactModuleAnswer(500, "<r/>"));
    EXPECT_EQ(empty->ackCode(), 500);
    EXPECT_TRUE(empty->data().empty());
    EXPECT_FALSE(empty->error());
    const auto [none, noneError] = KOIMSContactModule::readQueryAnswer(contactModuleAnswer(200, ""));
    EXPECT_FALSE(noneError);
    ASSERT_TRUE(none->error());
    EXPECT_EQ(none->error()->message, "contactQureyWithParam parse xml failed.");
    const auto [broken, brokenError] = KOIMSContactModule::readQueryAnswer(contactModuleAnswer(200, "<r"));
    EXPECT_TRUE(brokenError);
}

TEST(KOIMSContactModule, PresenceAnswers) {
    const auto [online, onlineError] = KOIMSContactModule::readOnlineListAnswer(contactModuleAnswer(
        200,
        R"(<r><c imid="1" status="1"/><c imid="2" status="3" platform="4"/><c imid="1" status="5"/></r>)"));
    ASSERT_TRUE(online->onlineDict);
    ASSERT_EQ(online->onlineDict->size(), 2u);
    EXPECT_EQ(online->onlineDict->at(1)->status, 5);
    EXPECT_EQ(online->onlineDict->at(2)->platform, 4);
    const auto [broken, brokenError] =
        KOIMSContactModule::readOnlineListAnswer(contactModuleAnswer(200, "<"));
    EXPECT_FALSE(broken->onlineDict);
    EXPECT_EQ(broken->error()->message, "contactQureyOnlineList parse xml failed.");

    struct Case {
        std::string body;
        std::optional<std::vector<std::int64_t>> online;
    };
    for (const auto& c : std::vector<Case>{{R"(<r list="1,2"/>)", std::vector<std::int64_t>{1, 2}},
                                           {R"(<r list=""/>)", std::vector<std::int64_t>{0}},
                                           {"<r/>", std::nullopt}}) {
        const auto [page, pageError] =
            KOIMSContactModule::readQueryOnlineAnswer(contactModuleAnswer(200, c.body));
        EXPECT_EQ(page->online, c.online) << c.body;
    }
}

TEST(KOIMSContactModule, DeviceAnswerMatchesTheDeviceName) {
    const auto [response, error] = KOIMSContactModule::readDeviceAnswer(
        contactModuleAnswer(200,
                            R"(<r><contact timestamp="42"><d platform="2" device="here" real_status="1"/>)"
                            R"(<d platform="4" device="other"/><d platform="4"/></contact></r>)"),
        "here");
    EXPECT_FALSE(error);
    ASSERT_EQ(response->data().size(), 3u);
    const auto device = [&](std::size_t i) {
        return std::any_cast<std::shared_ptr<ko::KoIMSConDeviceResouce>>(response->data()[i]);
    };
    EXPECT_TRUE(device(0)->isLocal);
    EXPECT_EQ(device(0)->timestamp(), 42);
    EXPECT_EQ(device(0)->realStatus, 1);
    EXPECT_FALSE(device(1)->isLocal);
    EXPECT_FALSE(device(2)->isLocal);
    const auto [bare, bareError] =
        KOIMSContactModule::readDeviceAnswer(contactModuleAnswer(200, "<r/>"), "here");
    EXPECT_TRUE(bare->data().empty());
    EXPECT_FALSE(bare->error());
}

class KOIMSContactModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setDeviceName("6.1.0|box");
    }
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>();
    KOIMSContactModule module{client};
};

TEST_F(KOIMSContactModuleTest, NotifyAboutAnotherUserRaisesOneEvent) {
    ASSERT_TRUE(
        module.handleNotification(contactModuleNotice("notify", R"(<c nickname="n" imid="7" head="h"/>)")));
    const auto events = client->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->module(), "contact");
    EXPECT_EQ(events[0]->function(), "notify");
    const auto record = std::any_cast<std::shared_ptr<ko::KoIMSContactResult>>(events[0]->data());
    EXPECT_EQ(record->imid, 7);
    EXPECT_EQ(record->changedProperties, (std::vector<std::string>{"nickname", "head"}));
}

TEST_F(KOIMSContactModuleTest, NotifyAboutOneselfAlsoRefreshesTheDevices) {
    ASSERT_TRUE(module.handleNotification(contactModuleNotice(
        "notify",
        R"(<c imid="1001" timestamp="3"><d platform="4" device="6.1.0|box"/><d platform="4" device="6.1.0|other"/><d platform="4"/><d platform="2"/></c>)")));
    const auto events = client->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->module(), "contact");
    EXPECT_EQ(events[1]->module(), "komulitclient");
    EXPECT_EQ(events[1]->function(), "multi_client_notify");
    const auto response = std::any_cast<std::shared_ptr<ko::KOIMSResponseObject>>(events[1]->data());
    ASSERT_EQ(response->data().size(), 4u);
    std::vector<bool> local;
    for (const auto& any : response->data())
        local.push_back(std::any_cast<std::shared_ptr<ko::KoIMSConDeviceResouce>>(any)->isLocal);
    // The user's second machine of the same kind is not this one.
    EXPECT_EQ(local, (std::vector<bool>{true, false, true, false}));
}

TEST_F(KOIMSContactModuleTest, NotificationBodies) {
    ASSERT_TRUE(module.handleNotification(contactModuleNotice("notify", R"(<c imid="7"/>)")));
    ASSERT_TRUE(module.handleNotification(contactModuleNotice("notify", "")));
    ASSERT_TRUE(
        module.handleNotification(contactModuleNotice("multi_client_notify", R"(<c timestamp="1"/>)")));
    ASSERT_TRUE(module.handleNotification(contactModuleNotice("multi_client_notify", "<c")));
    ASSERT_TRUE(module.handleNotification(contactModuleNotice("active_notify", "<c/>")));
    const auto events = client->events();
    ASSERT_EQ(events.size(), 3u);  // no event for a device list without devices, nor for active_notify
    const auto onlyImid = std::any_cast<std::shared_ptr<ko::KoIMSContactResult>>(events[0]->data());
    ASSERT_TRUE(onlyImid->changedProperties);
    EXPECT_TRUE(onlyImid->changedProperties->empty());
    const auto unreadable = std::any_cast<std::shared_ptr<ko::KoIMSContactResult>>(events[1]->data());
    ASSERT_TRUE(unreadable->error());
    EXPECT_EQ(unreadable->imid, 0);
    EXPECT_EQ(events[2]->module(), "komulitclient");
    EXPECT_TRUE(std::any_cast<std::shared_ptr<ko::KOIMSResponseObject>>(events[2]->data())->error());
}

TEST_F(KOIMSContactModuleTest, RequestsThroughTheClient) {
    client->setPeer([](const std::string& bytes) -> std::vector<std::string> {
        const auto request = contactModuleParse(bytes);
        ko::KOIMSPacket answer;
        answer.addCmdLine("contact", request.getSeqNum(), true, 1);
        answer.addIntHeader("Code", 200);
        answer.addTextContent(R"(<r list="4"><contact><d device="6.1.0|box"/></contact></r>)");
        return {answer.getPacketBuffer()};
    });
    client->setNextSeq(1);
    kotest::CountDown done{3};
    std::shared_ptr<ko::KOIMSResponseObject> devices;
    module.contactQureyOnlineList({}, [&](const auto&, const ko::Error&) { done.arrive(); });
    module.contactQureyOnlineWithParam({9, 20}, [&](const auto&, const ko::Error&) { done.arrive(); });
    module.contactQureyOnlineDeviceWithResult([&](const auto& r, const ko::Error&) {
        devices = r;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].bytes.find("<query fields=\"cli_type;status\" id=\"\"/>"), std::string::npos);
    EXPECT_EQ(sent[1].bytes,
              "contact 1.0 R 2\r\nmethod:queryonline\r\nuid:1001\r\nlastid:9\r\ncount:20\r\n\r\n");
    EXPECT_NE(sent[2].bytes.find("contact 3.0 R 3\r\nmethod:query\r\nuid:1001\r\n"), std::string::npos);
    EXPECT_NE(sent[2].bytes.find("<query fields=\"resource\" id=\"1001\"/>"), std::string::npos);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->data().size(), 1u);
    EXPECT_TRUE(std::any_cast<std::shared_ptr<ko::KoIMSConDeviceResouce>>(devices->data()[0])->isLocal);
}

}  // namespace
