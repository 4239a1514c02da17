// The loopback server's message store, asked in memory: server ids, pushes to
// recipients and to the sender's other devices, offline pages, receipts,
// deletion, recall and the scripted steps.
#include "MessageStore.h"

#include "ServerPackets.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::MessageStore;

constexpr std::int64_t kStoreTestMs = 1'700'000'000'000;

std::string storeTestRequest(const std::string& command, const std::string& method,
                             const std::string& headers, const std::string& body = {}) {
    return command + " 1.0 R 8\r\nmethod:" + method + "\r\n" + headers +
           (body.empty() ? std::string() : "content-length:" + std::to_string(body.size()) + "\r\n") +
           "\r\n" + body;
}

std::string storeTestMessage(const std::string& from, const std::string& to, int type = 1) {
    return storeTestRequest("msg", "msg_request",
                            "type:" + std::to_string(type) + "\r\nuid:" + from + "\r\nfrom:" + from +
                                "\r\nto:" + to + "\r\ntime:77\r\nbasemsgid:5\r\n",
                            "<msg/>");
}

// The value of a header line of a packet text ("" when absent).
std::string storeTestHeader(const std::string& packet, const std::string& name) {
    const std::string key = "\r\n" + name + ":";
    const auto at = packet.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return packet.substr(start, packet.find("\r\n", start) - start);
}

std::string storeTestBody(const std::string& packet) {
    return packet.substr(packet.find("\r\n\r\n") + 4);
}

class MessageStoreTest : public ::testing::Test {
protected:
    std::set<std::string> online{"2"};
    std::shared_ptr<MessageStore> store = std::make_shared<MessageStore>(
        [] { return kStoreTestMs; }, [this](const std::string& uid) { return online.count(uid) > 0; });
};

TEST_F(MessageStoreTest, MessagesGetServerIdsAndArePushedToTheRecipientAndTheSendersOtherDevices) {
    const auto first = store->serve("1", storeTestMessage("1", "2"));
    ASSERT_TRUE(first.answer);
    EXPECT_EQ(storeTestHeader(*first.answer, "code"), "200");
    EXPECT_EQ(storeTestHeader(*first.answer, "s_basemsgid"), std::to_string(kStoreTestMs << 20));
    EXPECT_EQ(storeTestHeader(*first.answer, "s_msgid2"), "1");
    ASSERT_EQ(first.pushes.size(), 2u);
    EXPECT_EQ(first.pushes[0].uid, "2");
    EXPECT_FALSE(first.pushes[0].otherDevicesOnly);
    const std::string& notify = first.pushes[0].packet;
    EXPECT_EQ(notify.substr(0, notify.find("\r\n")), "msg 1.0 N 0");
    EXPECT_EQ(storeTestHeader(notify, "method"), "msg_notify");
    EXPECT_EQ(storeTestHeader(notify, "from"), "1");
    EXPECT_EQ(storeTestHeader(notify, "to"), "2");
    EXPECT_EQ(storeTestHeader(notify, "time"), "77");
    EXPECT_EQ(storeTestHeader(notify, "waitack"), "1");
    EXPECT_EQ(storeTestBody(notify), "<msg/>");
    EXPECT_EQ(first.pushes[1].uid, "1");
    EXPECT_TRUE(first.pushes[1].otherDevicesOnly);
    EXPECT_EQ(storeTestHeader(first.pushes[1].packet, "method"), "msg_sync");
    EXPECT_EQ(storeTestHeader(first.pushes[1].packet, "taskid"), "5");

    // The counter fills the low bits; s_msgid2 rises per conversation.
    const auto second = store->serve("2", storeTestMessage("2", "1"));
    EXPECT_EQ(storeTestHeader(*second.answer, "s_basemsgid"), std::to_string((kStoreTestMs << 20) | 1));
    EXPECT_EQ(storeTestHeader(*second.answer, "s_msgid2"), "2");
    const auto other = store->serve("1", storeTestMessage("1", "3"));
    EXPECT_EQ(storeTestHeader(*other.answer, "s_msgid2"), "1");

    // Somebody else's name is refused.
    EXPECT_EQ(storeTestHeader(*store->serve("1", storeTestMessage("9", "2")).answer, "code"), "403");
}

TEST_F(MessageStoreTest, GroupMessagesGoToEveryMemberButTheSender) {
    store->setGroupMembers("500", {"1", "2", "3"});
    const auto served = store->serve("1", storeTestMessage("1", "500", 2));
    ASSERT_EQ(served.pushes.size(), 2u);
    EXPECT_EQ(served.pushes[0].uid, "2");  // online
    EXPECT_EQ(storeTestHeader(served.pushes[0].packet, "to"), "500");
    EXPECT_EQ(storeTestHeader(served.pushes[1].packet, "method"), "msg_sync");
    EXPECT_EQ(store->offlineCount("3"), 1u);  // offline: queued
    EXPECT_EQ(store->offlineCount("1"), 0u);
    // An unknown group reaches nobody but the sender's other devices.
    EXPECT_EQ(store->serve("1", storeTestMessage("1", "501", 2)).pushes.size(), 1u);
}

TEST_F(MessageStoreTest, OfflineMessagesArePagedAsBlobs) {
    store->setPageSize(2);
    for (int i = 0; i < 3; ++i) store->serve("1", storeTestMessage("1", "3"));
    EXPECT_EQ(store->offlineCount("3"), 3u);
    std::vector<std::string> codes;
    std::size_t records = 0;
    std::string startId = "0";
    for (int round = 0; round < 3; ++round) {
        const auto page = store->serve(
            "3", storeTestRequest("query", "get_offline_msg", "uid:3\r\nstart_id:" + startId + "\r\n"));
        ASSERT_TRUE(page.answer);
        codes.push_back(storeTestHeader(*page.answer, "code"));
        const std::string blob = storeTestBody(*page.answer);
        for (std::size_t at = 0; at + 16 <= blob.size(); ++records) {
            EXPECT_EQ(blob.substr(at, 8), std::string(8, '\0'));
            const auto* p = reinterpret_cast<const unsigned char*>(blob.data() + at + 12);
            const std::size_t length = (std::size_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
            const std::string record = blob.substr(at + 16, length);
            EXPECT_EQ(record.substr(0, 13), "msg 1.0 N 0\r\n");
            EXPECT_EQ(storeTestHeader(record, "method"), "msg_notify");
            EXPECT_EQ(storeTestBody(record), "<msg/>");
            at += 16 + length;
        }
        if (codes.back() != "210") break;
        startId = storeTestHeader(*page.answer, "last_id");
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"210", "200"}));
    EXPECT_EQ(records, 3u);
    EXPECT_EQ(store->offlineCount("3"), 0u);
    EXPECT_EQ(MessageStore::blobRecord(0x01020304, "ab"),
              std::string("\0\0\0\0\0\0\0\0\1\2\3\4\0\0\0\2ab", 18));
}

TEST_F(MessageStoreTest, ReadStateGoesToTheUsersOtherDevices) {
    for (const auto& [method, notice] :
         std::vector<std::pair<std::string, std::string>>{{"msg_read_ack", "msg_read_ack_notify"},
                                                          {"verify_read_ack", "verify_read_ack_notify"},
                                                          {"msg_unread", "msg_unread_notify"},
                                                          {"contact_delete", "contact_delete_notify"}}) {
        const auto served = store->serve("2", storeTestRequest("msg", method, "", "<x a=\"1\"/>"));
        EXPECT_EQ(storeTestHeader(*served.answer, "code"), "200") << method;
        ASSERT_EQ(served.pushes.size(), 1u) << method;
        EXPECT_EQ(served.pushes[0].uid, "2");
        EXPECT_TRUE(served.pushes[0].otherDevicesOnly);
        EXPECT_EQ(storeTestHeader(served.pushes[0].packet, "method"), notice);
        EXPECT_EQ(storeTestHeader(served.pushes[0].packet, "From"), "2");
        EXPECT_EQ(storeTestBody(served.pushes[0].packet), "<x a=\"1\"/>");
    }
}

TEST_F(MessageStoreTest, ReceiptsDeletionAndRecall) {
    const auto sent = store->serve("1", storeTestMessage("1", "2"));
    const std::string ids =
        "s_basemsgid=\"" + storeTestHeader(*sent.answer, "s_basemsgid") + "\" s_msgid2=\"1\"";
    const std::string ack = "<msg_receipt_ack><ack type=\"1\" chat_id=\"1\" " + ids + "/></msg_receipt_ack>";
    const auto confirmed = store->serve("2", storeTestRequest("msg", "msg_receipt_ack", "", ack));
    EXPECT_EQ(storeTestHeader(*confirmed.answer, "code"), "200");
    ASSERT_EQ(confirmed.pushes.size(), 1u);
    EXPECT_EQ(confirmed.pushes[0].uid, "1");
    EXPECT_EQ(storeTestHeader(confirmed.pushes[0].packet, "From"), "2");
    EXPECT_NE(confirmed.pushes[0].packet.find("msg_sender=\"1\""), std::string::npos);
    EXPECT_EQ(storeTestHeader(*store->serve("2", storeTestRequest("msg", "msg_receipt_ack", "", ack)).answer,
                              "code"),
              "411");

    const std::string detail = "<msg_receipt><msg type=\"1\" chat_id=\"2\" " + ids + "/></msg_receipt>";
    const auto answered = store->serve("1", storeTestRequest("msg", "receipt_detail", "", detail));
    EXPECT_NE(storeTestBody(*answered.answer).find("<read uid=\"2\""), std::string::npos) << *answered.answer;
    EXPECT_EQ(storeTestHeader(
                  *store->serve("2", storeTestRequest("msg", "receipt_detail", "", detail)).answer, "code"),
              "403");

    const std::string deletion =
        "<msg_delete><delete type=\"1\" chat_id=\"2\" " + ids +
        "/><delete type=\"1\" chat_id=\"2\" s_basemsgid=\"9\" s_msgid2=\"9\"/></msg_delete>";
    const auto partial = store->serve("1", storeTestRequest("msg", "msg_delete", "", deletion));
    EXPECT_EQ(storeTestHeader(*partial.answer, "code"), "500");
    EXPECT_NE(storeTestBody(*partial.answer).find("result=\"200\""), std::string::npos);
    EXPECT_NE(storeTestBody(*partial.answer).find("s_basemsgid=\"9\" s_msgid2=\"9\" result=\"404\""),
              std::string::npos);
    EXPECT_TRUE(partial.pushes.empty());

    const std::string cancel = "<msg_cancel><cancel type=\"1\" chat_id=\"2\" " + ids + "/></msg_cancel>";
    EXPECT_EQ(
        storeTestHeader(*store->serve("2", storeTestRequest("msg", "msg_cancel", "", cancel)).answer, "code"),
        "403");
    const auto recalled = store->serve("1", storeTestRequest("msg", "msg_cancel", "", cancel));
    EXPECT_EQ(storeTestHeader(*recalled.answer, "code"), "200");
    ASSERT_EQ(recalled.pushes.size(), 2u);
    EXPECT_EQ(recalled.pushes[0].uid, "2");
    EXPECT_EQ(storeTestHeader(recalled.pushes[0].packet, "method"), "msg_cancel_notify");
    EXPECT_EQ(storeTestHeader(recalled.pushes[0].packet, "From"), "1");
    EXPECT_TRUE(recalled.pushes[1].otherDevicesOnly);
}

TEST_F(MessageStoreTest, ScriptedStepsAnswerWithACodeHoldOrDrop) {
    store->script("msg_request", {503, false, false});
    const auto coded = store->serve("1", storeTestMessage("1", "2"));
    EXPECT_EQ(storeTestHeader(*coded.answer, "code"), "503");
    EXPECT_TRUE(coded.pushes.empty());
    store->script("msg_request", {std::nullopt, true, false});
    const auto held = store->serve("1", storeTestMessage("1", "2"));
    EXPECT_FALSE(held.answer);
    EXPECT_TRUE(store->isScriptedHold("msg_request"));
    store->script("msg_request", {std::nullopt, false, true});
    EXPECT_TRUE(store->serve("1", storeTestMessage("1", "2")).drop);
    store->script("msg_request", {});
    EXPECT_EQ(storeTestHeader(*store->serve("1", storeTestMessage("1", "2")).answer, "code"), "200");

    // Not a request of ours.
    EXPECT_FALSE(store->serve("1", storeTestRequest("user", "query", "")).answer);
    EXPECT_FALSE(store->serve("1", "garbage").answer);
}

}  // namespace
