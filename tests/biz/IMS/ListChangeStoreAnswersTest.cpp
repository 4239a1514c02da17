// The loopback server's list-change answers read by the client's own readers:
// friends' changes (type 1), recent chats page by page with their latest
// messages and pins (type 7), and operation lists.
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSQueryHistory.h"
#include "ListChangeStore.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ko::imserver::ListChangeStore;
using ko::imserver::ServerRequest;

// The store's answer to a request written from its header lines, as the client parses it.
ko::KOIMSPacket listChangeAsk(const ListChangeStore& store, const std::string& version,
                              const std::string& lines) {
    const auto request = ServerRequest::parse("query " + version + " R 9\r\n" + lines + "\r\n");
    EXPECT_TRUE(request);
    const auto answer = store.answer("10001", *request);
    EXPECT_TRUE(answer);
    ko::KOIMSPacket packet;
    EXPECT_TRUE(packet.parseFromBuffer(answer->data(), static_cast<std::int32_t>(answer->size())));
    return packet;
}

std::string listChangeMessage(int base) {
    ko::KOIMSPacket message;
    message.addCmdLine("msg", 1, false, 1);
    message.addHeader("method", "msg_notify");
    message.addLonglongHeader("from", 5);
    message.addLonglongHeader("s_basemsgid", base);
    message.addTextContent("hi");
    return message.getPacketBuffer();
}

TEST(ListChangeStoreAnswers, FriendsChangesReadAsTheClientExpects) {
    ListChangeStore store;
    store.setFriendsChange("10001", {"1700000000123",
                                     false,
                                     {{{"id", "7"}, {"nickname", "Gus"}, {"monicker", "G"}},
                                      {{"id", "8"}, {"sign", "hi & bye"}}},
                                     {"1", "2"},
                                     {"3"}});
    const auto [read, error] = ko::koIMSReadFriendsListChangeAnswer(
        listChangeAsk(store, "2.9", "method:get_list_change\r\nlist_type:1\r\ntimestamp:0\r\n"));
    EXPECT_FALSE(error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ackCode, 200);
    EXPECT_EQ(read->timestamp, "1700000000123");
    EXPECT_FALSE(read->isListMode);
    EXPECT_EQ(read->deleteUids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(read->unknownUids, (std::vector<std::int64_t>{3}));
    ASSERT_TRUE(read->changeInfos);
    ASSERT_EQ(read->changeInfos->size(), 2U);
    EXPECT_EQ((*read->changeInfos)[0]["monicker"], "G");
    EXPECT_EQ((*read->changeInfos)[1]["id"], 8);
    EXPECT_EQ((*read->changeInfos)[1]["sign"], "hi & bye");

    // List mode: the client is told to fetch the whole list.
    store.setFriendsChange("10001", {"55", true, {}, {}, {}});
    const auto [listMode, listError] = ko::koIMSReadFriendsListChangeAnswer(
        listChangeAsk(store, "2.9", "method:get_list_change\r\nlist_type:1\r\ntimestamp:0\r\n"));
    EXPECT_FALSE(listError);
    EXPECT_TRUE(listMode->isListMode);
    EXPECT_EQ(listMode->timestamp, "55");
}

TEST(ListChangeStoreAnswers, RecentChatsComePageByPageWithTheirLatestMessagesAndPins) {
    ListChangeStore store;
    ListChangeStore::RecentChats recent;
    recent.timestamp = "900";
    for (int id = 1; id <= 3; ++id)
        recent.chats.push_back(
            {{{"id", std::to_string(id)}, {"type", "1"}, {"unread_count", std::to_string(id)}},
             {listChangeMessage(id * 10), listChangeMessage(id * 10 + 1)}});
    recent.pinned = std::vector<ko::imserver::ServerPackets::Attributes>{
        {{"chat_id", "2"}, {"chat_type", "1"}, {"set_time", "77"}}};
    store.setRecentChats("10001", recent);

    const std::string ask =
        "method:get_list_change\r\nlist_type:7\r\npage_size:2\r\nlatest_msg_count:1\r\ntimestamp:0\r\n";
    const auto [first, error] =
        ko::koIMSReadLatestContactsChangeAnswer(listChangeAsk(store, "2.8", ask + "page_start:0\r\n"), 4);
    EXPECT_FALSE(error);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ackCode(), 200);
    EXPECT_EQ(first->timeStamp, "900");
    EXPECT_EQ(first->nextPageStart, 2);
    EXPECT_EQ(first->sync_index, 4);
    ASSERT_EQ(first->conversationArray.size(), 2U);
    EXPECT_EQ(first->conversationArray[1]->characterId, 2);
    EXPECT_EQ(first->conversationArray[1]->unread_count, 2);
    ASSERT_TRUE(first->conversationArray[1]->msgArray);
    ASSERT_EQ(first->conversationArray[1]->msgArray->size(), 1U);  // the newest only
    ASSERT_TRUE((*first->conversationArray[1]->msgArray)[0]);
    EXPECT_EQ((*first->conversationArray[1]->msgArray)[0]->sBasemsgid(), 21);
    EXPECT_TRUE(first->topChange);
    ASSERT_EQ(first->toplistDic.count("2_1"), 1U);
    EXPECT_EQ(first->toplistDic.at("2_1")["setTime"], 77);

    const auto [last, lastError] =
        ko::koIMSReadLatestContactsChangeAnswer(listChangeAsk(store, "2.8", ask + "page_start:2\r\n"), 4);
    EXPECT_FALSE(lastError);
    ASSERT_EQ(last->conversationArray.size(), 1U);
    EXPECT_EQ(last->conversationArray[0]->characterId, 3);
    EXPECT_EQ(last->nextPageStart, 0);
}

TEST(ListChangeStoreAnswers, OperationListsPageAndBadNumbersAreRefused) {
    ListChangeStore store;
    ListChangeStore::OpList ops;
    ops.timestamp = 4242;
    for (int i = 1; i <= 3; ++i)
        ops.ops.push_back({{"op_uid", std::to_string(100 + i)},
                           {"chat_id", "9"},
                           {"chat_type", "1"},
                           {"s_basemsgid", std::to_string(1000 + i)},
                           {"unread_count", "2"}});
    store.setOpList("10001", ops);
    const std::string ask = "method:get_op_list\r\nlist_type:1\r\ntimestamp:0\r\npage_size:2\r\n";
    const auto [first, error] = ko::koIMSReadOpListAnswer(listChangeAsk(store, "2.0", ask + "start:0\r\n"));
    EXPECT_FALSE(error);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ackCode(), 200);
    EXPECT_EQ(first->timestamp(), 4242);
    EXPECT_EQ(first->nextStart, 2);
    ASSERT_EQ(first->data().size(), 2U);
    const auto op = std::any_cast<std::shared_ptr<ko::KoIMSGetOpListInfo>>(first->data()[1]);
    EXPECT_EQ(op->op_uid, 102);
    EXPECT_EQ(op->s_basemsgid, 1002);
    EXPECT_EQ(op->unread_count, 2);

    const auto [last, lastError] =
        ko::koIMSReadOpListAnswer(listChangeAsk(store, "2.0", ask + "start:2\r\n"));
    EXPECT_EQ(last->data().size(), 1U);
    EXPECT_EQ(last->nextStart, 0);

    // A start that is no number, and a list type the store does not know.
    const auto [bad, badError] = ko::koIMSReadOpListAnswer(listChangeAsk(store, "2.0", ask + "start:x1\r\n"));
    EXPECT_EQ(bad->ackCode(), 400);
    EXPECT_TRUE(bad->data().empty());
    const auto [unknown, unknownError] = ko::koIMSReadFriendsListChangeAnswer(
        listChangeAsk(store, "2.9", "method:get_list_change\r\nlist_type:5\r\n"));
    EXPECT_EQ(unknown->ackCode, 400);
}

}  // namespace
