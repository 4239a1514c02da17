// Recall, receipt counts and deletion on real encrypted files under the test
// data root.
#include "Biz/DB/KoBMDbPorchMessageDAO.h"
#include "Biz/interfaces/IMediaManager.h"
#include "biz/DB/KoBMDbPorchMessageTestKit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>

namespace {

using kotest::kMessageDAOTestRecallText;
using kotest::kMessageDAOTestUser;
using kotest::messageDAOBaseId;
using kotest::MessageDAOTestDatabase;
using kotest::messageDAOTestMessage;
using Json = ko::KoBMDbPorchMessageDAO::Json;

constexpr std::int64_t kRecallPartner = 1001;

class RecallTestMedia : public ko::IMediaManager {
public:
    void deleteLocalResource(const ko::KoBMDAOMessage& message) override {
        std::lock_guard lock(m_lock);
        deleted.push_back(message.s_basemsgid);
    }
    std::vector<std::uint64_t> deleted;

private:
    std::mutex m_lock;
};

// Stores a message from the partner (or from the user when `own`) and
// answers it as stored.
ko::KoBMDAOMessage recallTestStore(MessageDAOTestDatabase& file, std::uint64_t base, bool own = false,
                                   std::int64_t subId = 0, std::int32_t status = 2) {
    auto message = own ? messageDAOTestMessage(kMessageDAOTestUser, kRecallPartner, base)
                       : messageDAOTestMessage(kRecallPartner, kMessageDAOTestUser, base);
    message.subId = subId;
    message.status = status;
    message.messageBody = "<body>part" + std::to_string(subId) + "</body>";
    ko::Error error;
    EXPECT_TRUE(file.dao->addMessage(message, &error)) << error.describe();
    return message;
}

Json recallTestRows(MessageDAOTestDatabase& file, std::uint64_t base) {
    return file.query("select * from " + file.dao->getMessageTableName(kRecallPartner, 2) +
                          " where S_BASEMSGID = ? order by SUB_ID",
                      {base});
}

std::int64_t recallTestUnread(MessageDAOTestDatabase& file, std::uint64_t base) {
    const auto snapshot = file.dao->getReservedInt64AndTextFromDB(2, kRecallPartner, base, base + 2, nullptr);
    return snapshot["RESERVETEXT"]["receiptDetail"]["unread_cout"].get<std::int64_t>();
}

TEST(KoBMDbPorchMessageRecallTest, RecallMarksEveryPartOnceAndReplacesTheReserveText) {
    MessageDAOTestDatabase file("recall-parts.sqlite");
    const auto base = messageDAOBaseId(1'700'000'000'000);
    for (int sub = 0; sub < 3; ++sub) recallTestStore(file, base, false, sub);
    // An earlier key of the reserve text is dropped; a stored cancel time carries over.
    file.exec("update " + file.dao->getMessageTableName(kRecallPartner, 2) +
                  " set RESERVETEXT = ? where SUB_ID = 1",
              {std::string(R"({"unableResend": true, "cancelTime": 1234.5})")});

    ko::Error error;
    file.dao->setMessageCancelByChatType(2, kRecallPartner, base, base + 2, &error);
    EXPECT_FALSE(error) << error.describe();
    auto rows = recallTestRows(file, base);
    ASSERT_EQ(rows.size(), 3u);
    const double expectedTimes[] = {0, 1234.5, 1234.5};
    for (int sub = 0; sub < 3; ++sub) {
        SCOPED_TRACE(sub);
        EXPECT_EQ(rows[sub]["RESERVEINT64"], 1);
        EXPECT_EQ(rows[sub]["MESSAGE_BODY"], kMessageDAOTestRecallText);
        EXPECT_EQ(rows[sub]["MSGTEXT"], "");
        const auto reserve = Json::parse(rows[sub]["RESERVETEXT"].get<std::string>());
        EXPECT_EQ(reserve, (Json{{"cancelMsgBody", "<body>part" + std::to_string(sub) + "</body>"},
                                 {"cancelTime", expectedTimes[sub]}}));
    }

    // A second recall leaves the recalled parts as they are.
    file.dao->setMessageCancelByChatType(2, kRecallPartner, base, base + 2, nullptr);
    EXPECT_EQ(recallTestRows(file, base), rows);
}

TEST(KoBMDbPorchMessageRecallTest, RecallWithMsgid2ZeroUpdatesOnlyRowsWithMsgid2Zero) {
    MessageDAOTestDatabase file("recall-zero.sqlite");
    const auto base = messageDAOBaseId(1'700'000'000'000);
    recallTestStore(file, base, false, 0);
    recallTestStore(file, base, false, 1);
    file.exec("update " + file.dao->getMessageTableName(kRecallPartner, 2) +
              " set S_MSGID2 = 0 where SUB_ID = 1");
    file.dao->setMessageCancelByChatType(2, kRecallPartner, base, 0, nullptr);
    const auto rows = recallTestRows(file, base);
    EXPECT_EQ(rows[0]["RESERVEINT64"], 0);
    EXPECT_EQ(rows[1]["RESERVEINT64"], 1);
}

TEST(KoBMDbPorchMessageRecallTest, CleanReserveTextEmptiesOnlyThatMessage) {
    MessageDAOTestDatabase file("recall-clean.sqlite");
    const auto a = messageDAOBaseId(1'700'000'000'000);
    const auto b = messageDAOBaseId(1'700'000'001'000);
    recallTestStore(file, a);
    recallTestStore(file, b);
    file.exec("update " + file.dao->getMessageTableName(kRecallPartner, 2) +
              " set RESERVETEXT = '{\"x\":1}'");
    file.dao->cleanMessageReserveTextByChatType(2, kRecallPartner, a, a + 2, nullptr);
    EXPECT_EQ(recallTestRows(file, a)[0]["RESERVETEXT"], "");
    EXPECT_EQ(recallTestRows(file, b)[0]["RESERVETEXT"], "{\"x\":1}");
}

TEST(KoBMDbPorchMessageRecallTest, ReceiptCountsOnlyGoDown) {
    struct Case {
        const char* what;
        bool senderSide;
        std::vector<std::int64_t> counts;
        std::int64_t expected;  // stored count; -100: nothing stored
    };
    const std::vector<Case> cases{
        {"sender 5, 3, 4 leaves 3", true, {5, 3, 4}, 3},
        {"a first 0 is stored", true, {0}, 0},
        {"a negative sender count is not stored", true, {-1}, -100},
        {"the receiver turns -1 into 1", false, {-1}, 1},
        {"the receiver ignores -2", false, {-2}, -100},
        {"receiver 2 then -1 leaves 1", false, {2, -1}, 1},
    };
    MessageDAOTestDatabase file("recall-receipts.sqlite");
    std::uint64_t ms = 1'700'000'000'000;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const auto base = messageDAOBaseId(++ms);
        recallTestStore(file, base, testCase.senderSide);
        for (const auto count : testCase.counts) {
            ko::Error error;
            if (testCase.senderSide)
                file.dao->updateReceiptUnreadCountForMsgSender(2, kRecallPartner, base, base + 2, 77, count,
                                                               &error);
            else
                file.dao->updateReceiptEventForMsgReceiver(2, kRecallPartner, base, base + 2, 77, count,
                                                           &error);
            EXPECT_FALSE(error) << error.describe();
        }
        const auto snapshot =
            file.dao->getReservedInt64AndTextFromDB(2, kRecallPartner, base, base + 2, nullptr);
        if (testCase.expected == -100) {
            EXPECT_EQ(snapshot["RESERVEINT64"], 0);
            EXPECT_TRUE(snapshot["RESERVETEXT"].is_null());
            continue;
        }
        EXPECT_EQ(snapshot["RESERVEINT64"], 2);
        EXPECT_EQ(snapshot["RESERVETEXT"]["receiptDetail"],
                  (Json{{"msg_sender", 77}, {"unread_cout", testCase.expected}}));
    }
}

TEST(KoBMDbPorchMessageRecallTest, ReceiptUpdateKeepsTheRecallBitAndOtherReserveKeys) {
    MessageDAOTestDatabase file("recall-receipt-bit.sqlite");
    const auto base = messageDAOBaseId(1'700'000'000'000);
    recallTestStore(file, base, true);
    file.dao->setMessageCancelByChatType(2, kRecallPartner, base, base + 2, nullptr);
    file.dao->updateReceiptUnreadCountForMsgSender(2, kRecallPartner, base, base + 2, kMessageDAOTestUser, 4,
                                                   nullptr);
    const auto snapshot = file.dao->getReservedInt64AndTextFromDB(2, kRecallPartner, base, base + 2, nullptr);
    EXPECT_EQ(snapshot["RESERVEINT64"], 3);
    EXPECT_EQ(snapshot["RESERVETEXT"]["cancelMsgBody"], "<body>part0</body>");
    EXPECT_EQ(snapshot["RESERVETEXT"]["receiptDetail"]["unread_cout"], 4);
}

TEST(KoBMDbPorchMessageRecallTest, DamagedReserveTextGivesTheErrorAndANullMarker) {
    MessageDAOTestDatabase file("recall-damaged.sqlite");
    const auto base = messageDAOBaseId(1'700'000'000'000);
    recallTestStore(file, base);
    file.exec("update " + file.dao->getMessageTableName(kRecallPartner, 2) +
              " set RESERVEINT64 = 2, RESERVETEXT = '{\"receipt'");
    ko::Error error;
    const auto snapshot = file.dao->getReservedInt64AndTextFromDB(2, kRecallPartner, base, base + 2, &error);
    EXPECT_TRUE(error);
    EXPECT_EQ(snapshot["RESERVEINT64"], 2);
    EXPECT_TRUE(snapshot["RESERVETEXT"].is_null());
    // A receipt update then starts from an empty reserve object.
    file.dao->updateReceiptEventForMsgReceiver(2, kRecallPartner, base, base + 2, 77, 0, nullptr);
    EXPECT_EQ(recallTestUnread(file, base), 0);
}

// Eight threads send random counts for one message at once; the stored count
// must end as the lowest sent, never above it.
TEST(KoBMDbPorchMessageRecallTest, ConcurrentReceiptUpdatesNeverRaiseTheCount) {
    MessageDAOTestDatabase file("recall-receipt-race.sqlite");
    const auto base = messageDAOBaseId(1'700'000'000'000);
    recallTestStore(file, base, true);
    std::vector<std::int64_t> lowest(8, 1000);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            for (int i = 0; i < 15; ++i) {
                const std::int64_t count = 5 + static_cast<std::int64_t>(random() % 200);
                lowest[t] = std::min(lowest[t], count);
                ko::Error error;
                file.dao->updateReceiptUnreadCountForMsgSender(2, kRecallPartner, base, base + 2,
                                                               kMessageDAOTestUser, count, &error);
                if (error) failures.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(recallTestUnread(file, base), *std::min_element(lowest.begin(), lowest.end()));
}

TEST(KoBMDbPorchMessageRecallTest, DeleteTypesMarkWhatTheyShould) {
    struct Case {
        std::int64_t type;
        bool sendingMarked;
        bool sentMarked;
        bool result;
    };
    const Case cases[] = {{1, false, true, true}, {2, true, true, true}, {3, false, false, false}};
    std::uint64_t ms = 1'700'000'000'000;
    MessageDAOTestDatabase file("recall-delete-types.sqlite");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.type);
        const auto sending = messageDAOBaseId(++ms);
        const auto sent = messageDAOBaseId(++ms);
        const auto receiving = messageDAOBaseId(++ms);
        recallTestStore(file, sending, true, 0, 1);
        recallTestStore(file, sent, true, 0, 2);
        recallTestStore(file, receiving, false, 0, 4);
        ko::Error error;
        EXPECT_EQ(file.dao->deleteMessagesByChatType(2, kRecallPartner,
                                                     Json::array({sending, std::to_string(sent), receiving}),
                                                     testCase.type, &error),
                  testCase.result);
        if (!testCase.result) {
            EXPECT_EQ(error.domain, "params error");
            EXPECT_EQ(error.code, -1);
        }
        EXPECT_EQ(recallTestRows(file, sending)[0]["DELETEFLAG"], testCase.sendingMarked ? 1 : 0);
        EXPECT_EQ(recallTestRows(file, sent)[0]["DELETEFLAG"], testCase.sentMarked ? 1 : 0);
        EXPECT_EQ(recallTestRows(file, receiving)[0]["DELETEFLAG"], 0);
    }
}

TEST(KoBMDbPorchMessageRecallTest, BadBaseIdsAreRefusedBeforeAnyChange) {
    MessageDAOTestDatabase file("recall-delete-bad.sqlite");
    const auto base = messageDAOBaseId(1'700'000'000'000);
    recallTestStore(file, base);
    ko::Error error;
    EXPECT_FALSE(file.dao->deleteMessagesByChatType(2, kRecallPartner, Json::array({base, "1; drop table x"}),
                                                    2, &error));
    EXPECT_EQ(error.code, ko::KoBMDbPorchMessageDAO::kBadBaseId);
    EXPECT_EQ(recallTestRows(file, base)[0]["DELETEFLAG"], 0);
    EXPECT_FALSE(file.dao->deleteMessagesByChatType(2, kRecallPartner, Json::array(), 2, nullptr));
}

TEST(KoBMDbPorchMessageRecallTest, SingleWholeChatAndUpToBaseIdMarkings) {
    MessageDAOTestDatabase file("recall-markings.sqlite");
    std::vector<std::uint64_t> bases;
    for (int i = 0; i < 4; ++i) bases.push_back(messageDAOBaseId(1'700'000'000'000 + i));
    for (auto base : bases) recallTestStore(file, base);
    const auto receiving = messageDAOBaseId(1'700'000'000'010);
    recallTestStore(file, receiving, false, 0, 4);
    const auto flags = [&] {
        std::vector<int> out;
        for (auto base : bases) out.push_back(recallTestRows(file, base)[0]["DELETEFLAG"].get<int>());
        out.push_back(recallTestRows(file, receiving)[0]["DELETEFLAG"].get<int>());
        return out;
    };
    EXPECT_TRUE(file.dao->deleteMessageByChatType(2, kRecallPartner, bases[2], nullptr));
    EXPECT_EQ(flags(), (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_TRUE(file.dao->deleteMessagesLEQBasemsgid(bases[1], 2, kRecallPartner, nullptr));
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_TRUE(file.dao->updateAllMessageToDeleteFlagWithError(2, kRecallPartner, nullptr));
    EXPECT_EQ(flags(), (std::vector<int>{1, 1, 1, 1, 0}));
}

TEST(KoBMDbPorchMessageRecallTest, DiscardingAChatStartsAFreshTableWithTheWatermark) {
    MessageDAOTestDatabase file("recall-discard.sqlite");
    const auto old = messageDAOBaseId(1'700'000'000'000);
    recallTestStore(file, old);
    const auto oldTable = file.dao->getMessageTableName(kRecallPartner, 2);
    file.clock->advance(std::chrono::milliseconds(5));
    ko::Error error;
    file.dao->deleteContactAllMessages(2, kRecallPartner, old, &error);
    EXPECT_FALSE(error) << error.describe();
    EXPECT_NE(file.dao->getMessageTableName(kRecallPartner, 2), oldTable);

    auto page = file.dao->getLocalMessageListByChatType(2, kRecallPartner, 0, 20, false, nullptr);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->empty());
    EXPECT_TRUE(file.dao->isMessageDeleteByServer(2, kRecallPartner, old, nullptr));

    const auto fresh = messageDAOBaseId(1'700'000'000'500);
    recallTestStore(file, fresh);
    page = file.dao->getLocalMessageListByChatType(2, kRecallPartner, 0, 20, false, nullptr);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ(page->front().s_basemsgid, fresh);
    EXPECT_EQ(file.rowCount(oldTable), 1);  // the old rows stay in the file, unread
    // The watermark survives a restart.
    file.makeDao();
    EXPECT_TRUE(file.dao->isMessageDeleteByServer(2, kRecallPartner, old, nullptr));
    EXPECT_FALSE(file.dao->isMessageDeleteByServer(2, kRecallPartner, fresh, nullptr));
}

TEST(KoBMDbPorchMessageRecallTest, SharedTableRemovals) {
    MessageDAOTestDatabase file("recall-shared.sqlite");
    const auto insert = [&](std::int64_t from, std::int64_t to, int chatType) {
        file.exec("insert into KOMessage (CHAT_TYPE, FROM_CHAR, TO_CHAR, STATUS) values (?, ?, ?, 1)",
                  {chatType, from, to});
    };
    insert(kMessageDAOTestUser, 5, 2);
    insert(5, kMessageDAOTestUser, 2);
    insert(kMessageDAOTestUser, 6, 2);
    insert(kMessageDAOTestUser, 9, 3);
    insert(kMessageDAOTestUser, 9, 1);
    EXPECT_FALSE(file.dao->deleteAllMessageByChatType(1, 9, nullptr));
    EXPECT_FALSE(file.dao->deleteAllMessageByChatType(5, 9, nullptr));
    EXPECT_EQ(file.rowCount("KOMessage"), 5);
    EXPECT_TRUE(file.dao->deleteAllMessageByChatType(2, 5, nullptr));
    EXPECT_EQ(file.rowCount("KOMessage"), 3);
    EXPECT_TRUE(file.dao->deleteAllMessageByChatType(3, 9, nullptr));
    EXPECT_EQ(file.rowCount("KOMessage"), 2);
    const auto id =
        file.query("select MESSAGE_ID from KOMessage where TO_CHAR = 6")[0]["MESSAGE_ID"].get<std::int64_t>();
    EXPECT_TRUE(file.dao->deleteMessageById(id, nullptr));
    EXPECT_EQ(file.rowCount("KOMessage"), 1);
    EXPECT_TRUE(file.dao->clearAllMessageWithError(nullptr));
    EXPECT_EQ(file.rowCount("KOMessage"), 0);

    file.exec("drop table KOMessage");
    ko::Error error;
    EXPECT_FALSE(file.dao->clearAllMessageWithError(&error));
    EXPECT_TRUE(error);
}

TEST(KoBMDbPorchMessageRecallTest, DownloadedFilesGoOnlyForReceivedUnrecalledMessages) {
    MessageDAOTestDatabase file("recall-downloads.sqlite");
    auto media = std::make_shared<RecallTestMedia>();
    file.makeDao();
    {
        // A category whose media manager is the recording one.
        ko::KoBMDbPorchMessageDAO::Services services;
        services.currentUserId = [] { return kMessageDAOTestUser; };
        services.strings = std::make_shared<kotest::MessageDAOTestStrings>();
        services.clock = file.clock;
        services.mediaManager = [media] { return std::static_pointer_cast<ko::IMediaManager>(media); };
        file.dao = std::make_unique<ko::KoBMDbPorchMessageDAO>(file.porch, std::move(services));
    }
    const auto received = messageDAOBaseId(1'700'000'000'001);
    const auto own = messageDAOBaseId(1'700'000'000'002);
    const auto recalled = messageDAOBaseId(1'700'000'000'003);
    recallTestStore(file, received);
    recallTestStore(file, own, true);
    recallTestStore(file, recalled);
    file.dao->setMessageCancelByChatType(2, kRecallPartner, recalled, recalled + 2, nullptr);
    for (auto base : {received, own, recalled, messageDAOBaseId(1'700'000'000'009)})
        file.dao->removeDownloadedResource(2, kRecallPartner, base, 0);
    EXPECT_EQ(media->deleted, (std::vector<std::uint64_t>{received}));
}

}  // namespace
