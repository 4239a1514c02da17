// Chat messages through the loopback server's message store to a real
// client over the core's link: B pages its offline messages, receives and
// acknowledges a live one, reads it, confirms its receipt and sees A recall
// it. A's requests are served by the store in memory and its pushes go out
// through the server's user directory.
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSMsgStateObjects.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/Session/LoginInfo.h"
#include "Biz/interfaces/KOIMSObserver.h"
#include "MessageStore.h"
#include "support/LogCapture.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

constexpr std::int64_t kStoreUserA = 10001;
constexpr std::int64_t kStoreUserB = 10002;

class StoreE2EObserver final : public ko::KOIMSObserver {
public:
    void onServerEvent(const std::shared_ptr<ko::KOIMSEventImpl>& event) override {
        std::lock_guard lock(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // The `n`-th event (from 1) of that function, waiting up to 30 s.
    std::shared_ptr<ko::KOIMSEventImpl> waitFor(const std::string& function, std::size_t n = 1) {
        std::unique_lock lock(m_lock);
        std::shared_ptr<ko::KOIMSEventImpl> found;
        m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            std::size_t seen = 0;
            for (const auto& event : m_events)
                if (event->function() == function && ++seen == n) found = event;
            return found != nullptr;
        });
        return found;
    }
    std::size_t count(const std::string& function) {
        std::lock_guard lock(m_lock);
        std::size_t seen = 0;
        for (const auto& event : m_events) seen += event->function() == function;
        return seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<ko::KOIMSEventImpl>> m_events;
};

struct StoreE2EDevice {
    std::shared_ptr<ko::KOIMSClient> client;
    std::shared_ptr<StoreE2EObserver> observer = std::make_shared<StoreE2EObserver>();
};

class KOIMSMsgStoreE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ko::imserver::AccountBook book;
        book.add({"alice", "secret", std::to_string(kStoreUserA), 200, 200, ""});
        book.add({"bob", "secret", std::to_string(kStoreUserB), 200, 200, ""});
        logins = ko::imserver::LoginResponders::install(server, book);
        store->setPageSize(2);
        ko::imserver::MessageStore::install(server, store);
        ASSERT_NE(server.start(), 0);
    }
    void TearDown() override {
        for (auto& device : devices)
            if (device.client) device.client->shutdown();
        server.stop();
    }

    StoreE2EDevice& login(const std::string& account, std::int64_t uid) {
        StoreE2EDevice& device = devices.emplace_back();
        device.client = ko::KOIMSClient::create();
        device.client->setObserver(device.observer);
        // Each device logs in afresh: the core keeps one session id per process.
        device.client->setConfig(loopback.sessionConfig(R"("debug": {"fastlogin": 0})"));
        ko::LoginInfo form;
        form.accountId = account;
        form.loginPassword = "secret";
        form.loginToken = "token";
        kotest::CountDown answered{1};
        int code = -1;
        device.client->connectWithLoginInfo(
            form, [&](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error& e) {
                code = e.code;
                answered.arrive();
            });
        EXPECT_TRUE(answered.waitFor());
        EXPECT_EQ(code, 200) << account;
        device.client->setCurrentUserID(uid);
        return device;
    }

    // A request of A (who has no link in this process: the core runs one
    // session per process) served by the store, its pushes sent on the server.
    ko::imserver::MessageStore::Served asA(const std::string& packet) {
        auto served = store->serve(std::to_string(kStoreUserA), packet);
        for (const auto& push : served.pushes) server.sendToUser(push.uid, push.packet);
        return served;
    }
    static std::string storeRequest(const std::string& method, const std::string& body,
                                    const std::string& headers = {}) {
        return "msg 1.0 R 5\r\nmethod:" + method + "\r\n" + headers +
               "content-length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string msgRequest(std::int64_t timeMs, const std::string& text) {
        return storeRequest("msg_request", "<msg><txt c=\"" + text + "\"/></msg>",
                            "type:1\r\nuid:10001\r\nfrom:10001\r\nto:10002\r\ntime:" +
                                std::to_string(timeMs) + "\r\nbasemsgid:" + std::to_string(timeMs) + "\r\n");
    }

    static std::shared_ptr<ko::KOIMSMsgNotifyObject> message(
        const std::shared_ptr<ko::KOIMSEventImpl>& event) {
        return event ? std::any_cast<std::shared_ptr<ko::KOIMSMsgNotifyObject>>(event->data()) : nullptr;
    }

    template <typename Response>
    struct Outcome {
        kotest::CountDown done{1};
        std::shared_ptr<Response> response;
        auto block() {
            return [this](const std::shared_ptr<Response>& r, const ko::Error&) {
                response = r;
                done.arrive();
            };
        }
    };

    kotest::LoopbackSession loopback;
    ko::imserver::ImServer& server = loopback.server;
    std::shared_ptr<ko::imserver::LoginResponders> logins;
    std::shared_ptr<ko::imserver::MessageStore> store = std::make_shared<ko::imserver::MessageStore>();
    std::deque<StoreE2EDevice> devices;
};

TEST_F(KOIMSMsgStoreE2E, MessagesOfflinePagesReadsReceiptsAndRecallReachTheClient) {
    // B is offline: three messages of A wait in its queue; A's other devices get copies.
    for (int i = 0; i < 3; ++i) {
        const auto served = asA(msgRequest(1'700'000'000'000 + i, "offline " + std::to_string(i)));
        ASSERT_TRUE(served.answer);
        ASSERT_EQ(served.pushes.size(), 1u);
        EXPECT_EQ(served.pushes[0].uid, std::to_string(kStoreUserA));
        EXPECT_TRUE(served.pushes[0].otherDevicesOnly);
        EXPECT_NE(served.pushes[0].packet.find("method:msg_sync"), std::string::npos);
    }
    EXPECT_EQ(store->offlineCount(std::to_string(kStoreUserB)), 3u);

    kotest::LogCapture log;
    StoreE2EDevice& b = login("bob", kStoreUserB);
    const auto query = std::dynamic_pointer_cast<ko::KOIMSQueryModule>(b.client->moduleForWord("query"));
    ASSERT_TRUE(query);
    std::vector<ko::KoIMSOfflineMsgInfo> records;
    std::vector<int> codes;
    ko::KoIMSGetOfflineMsgRequestObject page;
    for (int round = 0; round < 3; ++round) {
        Outcome<ko::KoIMSGetOfflineMsgResult> outcome;
        query->queryGetOfflienMsgWithParam(page, outcome.block());
        ASSERT_TRUE(outcome.done.waitFor());
        ASSERT_TRUE(outcome.response);
        codes.push_back(outcome.response->ackCode());
        EXPECT_TRUE(
            ko::KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(outcome.response->messageData, records));
        if (outcome.response->ackCode() != 210) break;
        page.offlineType = outcome.response->offlineType;
        page.offlineId = outcome.response->offlineId;
        page.startTime = outcome.response->lastTime;
        page.startID = outcome.response->lastID;
    }
    EXPECT_EQ(codes, (std::vector<int>{210, 200}));
    ASSERT_EQ(records.size(), 3u);
    ko::KOIMSMsgNotifyObject third;
    third.updateMsgNotifyFromOffliePacket(*records[2].imPacket);
    EXPECT_EQ(third.fromUID(), kStoreUserA);
    EXPECT_EQ(third.time(), 1'700'000'000'002'000);
    EXPECT_EQ(third.body(), "<msg><txt c=\"offline 2\"/></msg>");
    // The packet log shows the pages as one description per message, never the texts.
    int descriptions = 0;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.message.find("offline 1"), std::string::npos) << line.message;
        descriptions += line.message.find("from=10001 sbasemsgid=") != std::string::npos;
    }
    EXPECT_GE(descriptions, 1);

    // Live: B gets the message over the link and acknowledges it with the header's milliseconds.
    const auto live = asA(msgRequest(1'700'000'000'100, "live"));
    const auto received = message(b.observer->waitFor("msg_notify"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->fromUID(), kStoreUserA);
    EXPECT_EQ(received->body(), "<msg><txt c=\"live\"/></msg>");
    for (int waited = 0; waited < 3000 && store->acks().empty(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(store->acks().size(), 1u);
    EXPECT_EQ(store->acks()[0].uid, std::to_string(kStoreUserB));
    EXPECT_EQ(store->acks()[0].id, 1'700'000'000'100);
    EXPECT_EQ(store->acks()[0].sBasemsgid, received->sBasemsgid());

    // B reads it.
    Outcome<ko::KOIMSResponseObject> read;
    b.client->messageModule()->messageMsgReadAckWithParam(
        {{1, kStoreUserA, received->sBasemsgid(), received->sMsgid2()}}, read.block());
    ASSERT_TRUE(read.done.waitFor());
    ASSERT_TRUE(read.response);
    EXPECT_EQ(read.response->ackCode(), 200);

    // A receipt: confirmed once (a repeat gets 411); A sees B in the detail.
    const ko::KOIMSMsgReceiptAckRequest receipt{1, kStoreUserA, received->sBasemsgid(), received->sMsgid2()};
    for (const int expected : {200, 411}) {
        Outcome<ko::KOIMSResponseObject> confirm;
        b.client->messageModule()->messageMsgReceiptAckWithParam(receipt, confirm.block());
        ASSERT_TRUE(confirm.done.waitFor());
        ASSERT_TRUE(confirm.response);
        EXPECT_EQ(confirm.response->ackCode(), expected);
    }
    const std::string ids = "s_basemsgid=\"" + std::to_string(received->sBasemsgid()) + "\" s_msgid2=\"" +
                            std::to_string(received->sMsgid2()) + "\"";
    const auto detail = asA(storeRequest(
        "receipt_detail", "<msg_receipt><msg type=\"1\" chat_id=\"10002\" " + ids + "/></msg_receipt>"));
    ASSERT_TRUE(detail.answer);
    EXPECT_NE(detail.answer->find("<read uid=\"10002\""), std::string::npos) << *detail.answer;

    // Only the sender may recall; B sees the recall under A's id.
    const ko::KOIMSMsgCancelRequest cancel{{1, kStoreUserA, received->sBasemsgid(), received->sMsgid2()}};
    Outcome<ko::KOIMSResponseObject> refused;
    b.client->messageModule()->messageMsgCancelWithParam(cancel, refused.block());
    ASSERT_TRUE(refused.done.waitFor());
    ASSERT_TRUE(refused.response);
    EXPECT_EQ(refused.response->ackCode(), 403);
    const auto recalled = asA(storeRequest(
        "msg_cancel", "<msg_cancel><cancel type=\"1\" chat_id=\"10002\" " + ids + "/></msg_cancel>"));
    ASSERT_TRUE(recalled.answer);
    EXPECT_NE(recalled.answer->find("code:200"), std::string::npos);
    const auto cancelNotice = b.observer->waitFor("msg_cancel_notify");
    ASSERT_TRUE(cancelNotice);
    const auto cancelled = std::any_cast<std::vector<ko::KOIMSMsgCancelNotifyResponse>>(cancelNotice->data());
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled[0].chat_id, kStoreUserA);
    EXPECT_EQ(cancelled[0].s_basemsgid, received->sBasemsgid());
    (void)live;
}

}  // namespace
