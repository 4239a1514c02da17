// History across chats and the message calendar through the real IM client
// and core against the loopback server's message store: three chats synced
// in one request (one of them longer than its limit), and one month's days.
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/Session/LoginInfo.h"
#include "LoginResponders.h"
#include "MessageStore.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kHistorySyncUser = 10002;
constexpr std::int64_t kHistorySyncDayMs = 86'400'000;
constexpr std::int64_t kHistorySyncStartMs = 1'700'006'400'000;  // 2023-11-15 00:00 UTC

class KOIMSHistorySyncE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ko::imserver::AccountBook book;
        book.add({"bob", "secret", std::to_string(kHistorySyncUser), 200, 200, ""});
        ko::imserver::LoginResponders::install(server, book);
        ko::imserver::MessageStore::install(server, store);
        ASSERT_NE(server.start(), 0);
        client = ko::KOIMSClient::create();
        client->setConfig(loopback.sessionConfig(R"("debug": {"fastlogin": 0})"));
        ko::LoginInfo form;
        form.accountId = "bob";
        form.loginPassword = "secret";
        form.loginToken = "token";
        kotest::CountDown answered{1};
        int code = -1;
        client->connectWithLoginInfo(form,
                                     [&](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error& e) {
                                         code = e.code;
                                         answered.arrive();
                                     });
        ASSERT_TRUE(answered.waitFor());
        ASSERT_EQ(code, 200);
        client->setCurrentUserID(kHistorySyncUser);
        query = std::dynamic_pointer_cast<ko::KOIMSQueryModule>(client->moduleForWord("query"));
        ASSERT_TRUE(query);
    }
    void TearDown() override {
        if (client) client->shutdown();
        server.stop();
    }
    // A message from `from` to the user, stored as `from` would send it.
    void storeMessage(std::int64_t from, std::int64_t timeMs, const std::string& text) {
        const std::string body = "<msg><txt c=\"" + text + "\"/></msg>";
        const std::string packet =
            "msg 1.0 R 5\r\nmethod:msg_request\r\ntype:1\r\nuid:" + std::to_string(from) +
            "\r\nfrom:" + std::to_string(from) + "\r\nto:" + std::to_string(kHistorySyncUser) +
            "\r\ntime:" + std::to_string(timeMs) + "\r\nbasemsgid:" + std::to_string(timeMs) +
            "\r\ncontent-length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
        store->serve(std::to_string(from), packet);
    }

    kotest::LoopbackSession loopback;
    ko::imserver::ImServer& server = loopback.server;
    std::shared_ptr<ko::imserver::MessageStore> store = std::make_shared<ko::imserver::MessageStore>();
    std::shared_ptr<ko::KOIMSClient> client;
    std::shared_ptr<ko::KOIMSQueryModule> query;
};

TEST_F(KOIMSHistorySyncE2E, ThreeChatsInOneRequestAndACalendarMonth) {
    for (int i = 0; i < 3; ++i)
        storeMessage(10001, kHistorySyncStartMs + i * kHistorySyncDayMs, "a" + std::to_string(i));
    storeMessage(10003, kHistorySyncStartMs + 1000, "c");
    storeMessage(10004, kHistorySyncStartMs + 2000, "d");
    storeMessage(10004, kHistorySyncStartMs + 3000, "e");

    std::vector<ko::KoIMSBatchGetDiffMsgsRequestContactItemObject> chats;
    for (const std::int64_t chat : {10001, 10003, 10004}) {
        ko::KoIMSBatchGetDiffMsgsRequestContactItemObject item;
        item.chatType = 1;
        item.chat_id = chat;
        item.limit_count = 2;  // stop 0: no upper bound
        chats.push_back(item);
    }
    kotest::CountDown done{1};
    std::shared_ptr<ko::KoIMSBatchGetDiffMsgsResult> batch;
    query->queryBatchGetDiffMsgsWithParam({}, chats, [&](const auto& r, const ko::Error& e) {
        EXPECT_FALSE(e) << e.describe();
        batch = r;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(batch && batch->contactMsgArray);
    ASSERT_EQ(batch->contactMsgArray->size(), 3u);
    const auto& first = *batch->contactMsgArray->at(0);
    EXPECT_EQ(first.chat_id, 10001);
    EXPECT_EQ(first.result, 210u);  // a third message remains
    EXPECT_EQ(first.real_count, 2u);
    ASSERT_EQ(first.MsgsArray.size(), 2u);
    EXPECT_EQ(first.MsgsArray[0]->fromUID(), 10001);
    EXPECT_NE(first.next_s_basemsgid, 0);
    EXPECT_EQ(batch->contactMsgArray->at(1)->MsgsArray.size(), 1u);
    EXPECT_EQ(batch->contactMsgArray->at(1)->result, 200u);
    EXPECT_EQ(batch->contactMsgArray->at(2)->real_count, 2u);

    ko::KoIMSGetMsgCalendarRequestObject month;
    month.chatType = 1;
    month.chat_id = 10001;
    month.start_time = 1'698'796'800;    // 2023-11-01 00:00 UTC
    month.end_time = 1'701'388'800 - 1;  // the month's last second
    kotest::CountDown calendarDone{1};
    std::shared_ptr<ko::KoIMSGetMsgCalendarResult> calendar;
    query->queryGetMsgCalendarWithParam(month, [&](const auto& r, const ko::Error& e) {
        EXPECT_FALSE(e) << e.describe();
        calendar = r;
        calendarDone.arrive();
    });
    ASSERT_TRUE(calendarDone.waitFor());
    ASSERT_TRUE(calendar && calendar->daysArray);
    ASSERT_EQ(calendar->daysArray->size(), 3u);
    EXPECT_EQ(calendar->daysArray->at(0)->time, 1'700'006'400u);
    EXPECT_EQ(calendar->daysArray->at(0)->msg_cnt, 1u);
    EXPECT_EQ(calendar->chat_id, 10001);
}

}  // namespace
