// The "event" and "appcenter" module against the stub client: the four
// requests byte for byte, the links they take, the readers of the records
// and which notices become events.
#include "Biz/IMS/KOIMSEventModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSEventRecords.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "StubIMSClient.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::KOIMSEventModule;
using ko::KOIMSPacket;

// The packet a notice's bytes parse to.
KOIMSPacket eventModuleTestParse(const std::string& bytes) {
    KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

std::string eventModuleTestBody(const std::string& body) {
    return "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body;
}

class KOIMSEventModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setNextSeq(7);
        client->router().registerModule(KOIMSEventModule::kCommand, module);
        client->router().registerModule(KOIMSEventModule::kAppCenterCommand, module);
        // Every request is acknowledged with the scripted code and body.
        client->setPeer([this](const std::string& bytes) {
            const auto request = eventModuleTestParse(bytes);
            KOIMSPacket answer;
            answer.addCmdLine(request.wsCmd(), request.getSeqNum(), true, 1);
            answer.addHeader("method", request.getStringHeader("method", ""));
            if (answerCode) answer.addIntHeader("code", *answerCode);
            if (!answerBody.empty()) answer.addTextContent(answerBody);
            return std::vector<std::string>{answer.getPacketBuffer()};
        });
    }
    // Waits for one completion of a packet request and answers its pair.
    struct Outcome {
        std::shared_ptr<KOIMSPacket> packet;
        ko::Error error;
    };
    template <typename Send>
    Outcome complete(Send send) {
        kotest::CountDown done{1};
        Outcome outcome;
        send([&](const std::shared_ptr<KOIMSPacket>& p, const ko::Error& e) {
            outcome = {p, e};
            done.arrive();
        });
        EXPECT_TRUE(done.waitFor());
        return outcome;
    }
    std::vector<std::shared_ptr<ko::KOIMSEventImpl>> deliver(const std::string& bytes) {
        const auto before = client->events().size();
        client->deliver(bytes);
        client->waitIdle();
        auto events = client->events();
        return {events.begin() + static_cast<std::ptrdiff_t>(before), events.end()};
    }

    std::optional<std::int32_t> answerCode = 200;
    std::string answerBody;
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>();
    std::shared_ptr<KOIMSEventModule> module = std::make_shared<KOIMSEventModule>(client);
};

TEST_F(KOIMSEventModuleTest, EventPacketsAreWrittenByteForByteAndTakeTheirLink) {
    auto event = std::make_shared<ko::KOIMSEventEventObject>();
    event->fields.toUID = 4100000001;
    event->fields.chatType = 7;
    event->fields.source = "feedback";
    event->fields.type = "click";
    event->fields.key = "k&1";
    complete([&](auto done) { module->sendEventEventWithObj(event, done); });
    auto proxied = std::make_shared<ko::KOIMSEventEventObject>(*event);
    proxied->fields.sourceFrom = "proxy";
    proxied->fields.chatType = 1;
    complete([&](auto done) { module->sendEventEventWithObj(proxied, done); });

    ko::KOIMSEventRequestObject request;
    request.fields.toUID = 4100000001;
    request.fields.chatType = 7;
    request.fields.time = 1700000000123;
    request.fields.baseMsgID = 7000000000000000001;
    request.fields.s_baseMsgID = -2;
    request.fields.source = "pachat";
    request.fields.type = "seen";
    request.fields.key = "1001,4100000001,99";
    request.fields.sourceFrom = "proxy";  // never sent with a request
    const auto answered = complete([&](auto done) { module->sendEventRequestWithObj(request, done); });
    EXPECT_FALSE(answered.error);
    ASSERT_TRUE(answered.packet);
    EXPECT_EQ(answered.packet->getResponseCode(), 200);

    const std::string head = "\r\nxp-type:1\r\nuid:1001\r\nfrom:1001\r\nto:4100000001\r\n";
    const std::string body = R"(<event source="feedback" type="click" key="k&amp;1"/>)";
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].bytes, "event 1.0 R 7\r\nmethod:event" + head + eventModuleTestBody(body));
    EXPECT_EQ(sent[0].destination, 1);
    EXPECT_EQ(sent[1].bytes,
              "event 1.0 R 8\r\nmethod:event" + head + "source_from:proxy\r\n" + eventModuleTestBody(body));
    EXPECT_EQ(sent[1].destination, 0);
    EXPECT_EQ(sent[2].bytes,
              "event 1.0 R 9\r\nmethod:event_request" + head +
                  "time:1700000000123\r\nbasemsgid:7000000000000000001\r\ntype:7\r\n"
                  "s_basemsgid:-2\r\n" +
                  eventModuleTestBody(R"(<event source="pachat" type="seen" key="1001,4100000001,99"/>)"));
    EXPECT_EQ(sent[2].destination, 1);
}

TEST_F(KOIMSEventModuleTest, APublicAccountEventFailsAtOnceWhileItsLinkIsDown) {
    client->setPublicAccountLinkUp(false);
    ko::KOIMSEventRequestObject request;
    request.fields.chatType = 7;
    const auto outcome = complete([&](auto done) { module->sendEventRequestWithObj(request, done); });
    EXPECT_FALSE(outcome.packet);
    EXPECT_EQ(outcome.error.domain, "Server");
    EXPECT_TRUE(client->sent().empty());
}

TEST_F(KOIMSEventModuleTest, ReadAcksWriteOnlyTheAttributesTheyReport) {
    auto acks = std::make_shared<ko::KOIMSEventAppCenterReadAckObjects>();
    acks->AppCenters.push_back({1001, 55, 3, 900, 0, -1, 0, 0});
    acks->AppCenters.push_back({1001, 56, 3, 901, 12, 0, 800, 4});
    complete([&](auto done) { module->sendReadAckWithObj(acks, done); });
    complete([&](auto done) {
        module->sendReadAckWithObj(std::make_shared<ko::KOIMSEventAppCenterReadAckObjects>(), done);
    });
    const auto sent = client->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(
        sent[0].bytes,
        "appcenter 1.0 R 7\r\nmethod:appcenter_read_ack\r\n" +
            eventModuleTestBody(R"(<appcenter_read_ack><ack from="1001" to="55" last_read="900" corpid="3"/>)"
                                R"(<ack from="1001" to="56" last_read="901" corpid="3" gid="12" )"
                                R"(groupcontact_unread_count="4" groupcontact_last_read="800" )"
                                R"(unread_count="0"/></appcenter_read_ack>)"));
    EXPECT_EQ(sent[1].bytes, "appcenter 1.0 R 8\r\nmethod:appcenter_read_ack\r\n" +
                                 eventModuleTestBody("<appcenter_read_ack/>"));
}

TEST_F(KOIMSEventModuleTest, TheStatusQueryKeepsAppsWithAnIdAndReportsAnUnreadableBody) {
    struct Row {
        const char* what;
        std::optional<std::int32_t> code;
        std::string body;
        std::vector<std::int64_t> appids;
        bool responseError;
        bool parserError;
    };
    const std::vector<Row> rows = {
        {"three apps, two with an id",
         200,
         R"(<r><app appid="5" corpid="2" last_read="10" last_update="20" unread_count="3"/><app appid="0"/>)"
         R"(<app corpid="9"/><x appid="6"/></r>)",
         {5, 6},
         false,
         false},
        {"no body", 500, "", {}, true, false},
        {"no XML", 200, "<r><app", {}, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        answerCode = row.code;
        answerBody = row.body;
        kotest::CountDown done{1};
        std::shared_ptr<ko::KOIMSResponseObject> response;
        ko::Error error;
        module->appCenterQueryAppStatusWithResult(
            [&](const std::shared_ptr<ko::KOIMSResponseObject>& r, const ko::Error& e) {
                response = r;
                error = e;
                done.arrive();
            });
        ASSERT_TRUE(done.waitFor());
        ASSERT_TRUE(response);
        EXPECT_EQ(response->ackCode(), *row.code);
        std::vector<std::int64_t> appids;
        for (const auto& item : response->data())
            appids.push_back(std::any_cast<std::shared_ptr<ko::KoIMSAppCenterAppStatus>>(item)->appid);
        EXPECT_EQ(appids, row.appids);
        EXPECT_EQ(response->error().has_value(), row.responseError);
        if (row.responseError) {
            EXPECT_EQ(response->error()->domain, "com.zanto.ko.server");
            EXPECT_EQ(response->error()->code, -1);
            EXPECT_EQ(response->error()->message, "appCenterAppStatusAckWithResult parse xml failed.");
        }
        EXPECT_EQ(static_cast<bool>(error), row.parserError);
    }
    EXPECT_EQ(client->sent()[0].bytes,
              "appcenter 1.0 R 7\r\nmethod:get_latest_appcenters\r\ncount:80\r\n\r\n");
}

TEST_F(KOIMSEventModuleTest, AMissingCompletionIsAllowed) {
    module->appCenterQueryAppStatusWithResult(nullptr);
    module->sendReadAckWithObj(std::make_shared<ko::KOIMSEventAppCenterReadAckObjects>(), nullptr);
    // Both are sent from the worker pool; a third request completes after them.
    complete([&](auto done) { module->sendEventRequestWithObj(ko::KOIMSEventRequestObject(), done); });
    client->waitIdle();
    SUCCEED();
}

TEST_F(KOIMSEventModuleTest, EventNoticesPassOnlyForPublicAccountChats) {
    const std::string body = R"(<event source="s" type="t" key="k"/>)";
    struct Row {
        const char* command;
        const char* method;
        std::vector<std::string> headers;
        std::size_t events;
    };
    const std::vector<Row> rows = {
        {"event", "event_notify", {"type:7"}, 1},
        {"event", "event_notify", {"type:1"}, 0},
        {"event", "event_notify", {}, 0},
        {"event", "event_request", {"type:7"}, 1},
        {"event", "event_request", {"type:2"}, 0},
        {"event", "session_event_notify", {"type:7"}, 1},
        {"event", "session_event_notify", {}, 0},
        {"appcenter", "appcenter_notify", {}, 1},
        {"appcenter", "appcenter_read_ack_notify", {"type:1"}, 1},
        {"appcenter", "event_notify", {"type:7"}, 1},  // the word does not choose the handler
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + "/" + row.method);
        const auto events = deliver(kotest::stubNotice(row.command, row.method, row.headers, body));
        ASSERT_EQ(events.size(), row.events);
        if (row.events == 0) continue;
        EXPECT_EQ(events[0]->module(), row.command);
        EXPECT_EQ(events[0]->function(), row.method);
        EXPECT_TRUE(events[0]->data().has_value());
    }
}

TEST(KOIMSEventRecordsTest, HeadersAndBodyFillTheEventRecords) {
    const auto notice = eventModuleTestParse(kotest::stubNotice(
        "event", "event_notify",
        {"type:7", "to:1001", "from:4100000001", "basemsgid:9000000000000000001", "mid:77",
         "time:1700000000"},
        R"(<x source="s" type="t" key="k"><issue_command trace_id="tr" command="upload_log" plat="4">)"
        R"(<params b_tstamp="1" e_tstamp="2" dst_url="http://h/u"/></issue_command>)"
        R"(<corp_auth msg="granted" plat="6"/></x>)"));
    ko::KOIMSEventNotifyObject notify;
    notify.updateEventNotifyFromPacket(notice);
    EXPECT_EQ(notify.chatType(), 7);
    EXPECT_EQ(notify.toUID(), 1001);
    EXPECT_EQ(notify.fromUID(), 4100000001);
    EXPECT_EQ(notify.baseMsgID(), 9000000000000000001);
    EXPECT_EQ(notify.mid(), 77);
    EXPECT_EQ(notify.time(), 1700000000000);
    EXPECT_EQ(notify.source(), "s");
    EXPECT_EQ(notify.type(), "t");
    EXPECT_EQ(notify.key(), "k");
    EXPECT_EQ(notify.command(), "upload_log");
    EXPECT_EQ(notify.trace_id(), "tr");
    EXPECT_EQ(notify.b_tstamp(), "1");
    EXPECT_EQ(notify.e_tstamp(), "2");
    EXPECT_EQ(notify.dst_url(), "http://h/u");
    EXPECT_EQ(notify.plat(), "6");  // corp_auth wins
    EXPECT_EQ(notify.msg(), "granted");

    ko::KOIMSEventRequestObject request;
    request.updateEventRequestFromPacket(notice);
    EXPECT_EQ(request.plat(), "4");
    EXPECT_FALSE(request.msg());
    EXPECT_EQ(request.time(), 1700000000000);
}

TEST(KOIMSEventRecordsTest, IssuedCommandsFillOnlyTheirOwnFields) {
    struct Row {
        const char* what;
        std::string body;
        std::optional<std::string> command, logLevel, duration, bTstamp;
    };
    const std::string params =
        R"(<params log_level="3" duration="60" b_tstamp="1" e_tstamp="2" dst_url="u"/>)";
    const std::vector<Row> rows = {
        {"set_log_level",
         R"(<e><issue_command command="set_log_level" trace_id="t">)" + params + "</issue_command></e>",
         "set_log_level", "3", "60", std::nullopt},
        {"upload_log", R"(<e><issue_command command="upload_log">)" + params + "</issue_command></e>",
         "upload_log", std::nullopt, std::nullopt, "1"},
        {"another word",
         R"(<e><issue_command command="reboot" trace_id="t">)" + params + "</issue_command></e>",
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"no params", R"(<e><issue_command command="upload_log"/></e>)", "upload_log", std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ko::KOIMSEventRequestObject request;
        request.updateEventRequestFromPacket(
            eventModuleTestParse(kotest::stubNotice("event", "event_request", {}, row.body)));
        EXPECT_EQ(request.command(), row.command);
        EXPECT_EQ(request.log_level(), row.logLevel);
        EXPECT_EQ(request.duration(), row.duration);
        EXPECT_EQ(request.b_tstamp(), row.bTstamp);
        if (!row.command) {
            EXPECT_FALSE(request.trace_id());
        }
    }
}

TEST(KOIMSEventRecordsTest, ABodyThatIsNoXmlLeavesTheBodyFieldsUnset) {
    for (const std::string& body : {std::string("<event source="), std::string()}) {
        ko::KOIMSEventNotifyObject notify;
        notify.updateEventNotifyFromPacket(
            eventModuleTestParse(kotest::stubNotice("event", "event_notify", {"type:7", "from:5"}, body)));
        EXPECT_EQ(notify.chatType(), 7);
        EXPECT_EQ(notify.fromUID(), 5);
        EXPECT_EQ(notify.time(), 0);
        EXPECT_FALSE(notify.source());
        EXPECT_FALSE(notify.type());
        EXPECT_FALSE(notify.key());
        ko::KOIMSEventAppCenterObjects apps;
        apps.updateEventNotifyFromPacket(
            eventModuleTestParse(kotest::stubNotice("appcenter", "n", {}, body)));
        EXPECT_TRUE(apps.AppCenters.empty());
    }
}

TEST(KOIMSEventRecordsTest, SessionEventsCarryARobotItemOnlyForRobotNotices) {
    const auto read = [](const std::string& body) {
        ko::KOIMSSessionEventNotifyObject record;
        record.updateSessionEventFromPacket(eventModuleTestParse(
            kotest::stubNotice("event", "session_event_notify",
                               {"type:7", "to:1", "from:2", "s_basemsgid:3", "last_mid:4"}, body)));
        return record;
    };
    const auto full = read(
        R"(<s type="robot_notify" source="src"><robot_notify type="2" op_uid="9000000000" op_name="Ann" gid="8" )"
        R"(chat_type="2" corp_id="3" robot_im_id="4100000009" robot_name="R" agent_id="11" app_agent_id="12" )"
        R"(agent_name="A"/></s>)");
    EXPECT_EQ(full.basemsgid, 3);
    EXPECT_EQ(full.last_mid, 4);
    ASSERT_TRUE(full.robotNotify);
    EXPECT_EQ(full.robotNotify->type, 2);
    EXPECT_EQ(full.robotNotify->op_uid, 9000000000);
    EXPECT_EQ(full.robotNotify->op_name, "Ann");
    EXPECT_EQ(full.robotNotify->gid, 8);
    EXPECT_EQ(full.robotNotify->chat_type, 2);
    EXPECT_EQ(full.robotNotify->robot_im_id, 4100000009);
    EXPECT_EQ(full.robotNotify->robot_name, "R");
    EXPECT_EQ(full.robotNotify->app_agent_id, 12);
    EXPECT_EQ(full.robotNotify->agent_name, "A");

    const auto empty = read(R"(<s type="robot_notify"/>)");
    ASSERT_TRUE(empty.robotNotify);
    EXPECT_EQ(empty.robotNotify->op_uid, 0);
    EXPECT_FALSE(empty.robotNotify->robot_name);
    EXPECT_FALSE(read(R"(<s type="other"><robot_notify type="2"/></s>)").robotNotify);
}

TEST(KOIMSEventRecordsTest, AppCenterReadersAppendTheirNamedChildren) {
    const auto notify = eventModuleTestParse(kotest::stubNotice(
        "appcenter", "appcenter_notify", {},
        R"(<r><notify appid="1" corpid="2" last_update="3"/><other appid="9"/><notify appid="4"/>)"
        R"(<notify appid="0" corpid="5"/></r>)"));
    ko::KOIMSEventAppCenterObjects apps;
    apps.updateEventNotifyFromPacket(notify);
    ASSERT_EQ(apps.AppCenters.size(), 3u);
    EXPECT_EQ(apps.AppCenters[0].lastUpdate, 3);
    EXPECT_EQ(apps.AppCenters[1].appID, 4);
    EXPECT_EQ(apps.AppCenters[1].lastUpdate, 0);
    EXPECT_EQ(apps.AppCenters[2].corpID, 5);
    apps.updateEventNotifyFromPacket(notify);
    EXPECT_EQ(apps.AppCenters.size(), 6u);

    ko::KOIMSEventAppCenterReadAckObjects acks;
    acks.updateEventNotifyFromPacket(eventModuleTestParse(
        kotest::stubNotice("appcenter", "appcenter_read_ack_notify", {},
                           R"(<r><ack from="1" to="2" corpid="3" last_read="4" unread_count="5"/></r>)")));
    ASSERT_EQ(acks.AppCenters.size(), 1u);
    EXPECT_EQ(acks.AppCenters[0].lastRead, 4);
    EXPECT_EQ(acks.AppCenters[0].unread_count, 5);
    EXPECT_EQ(acks.AppCenters[0].gid, 0);
    EXPECT_EQ(acks.AppCenters[0].groupcontact_last_read, 0);
    EXPECT_EQ(acks.AppCenters[0].groupcontact_unread_count, 0);
}

}  // namespace
