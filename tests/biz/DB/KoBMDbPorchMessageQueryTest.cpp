#include "Biz/DB/KoBMDbPorchMessageDAO.h"

#include "biz/DB/KoBMDbPorchMessageTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using kotest::kMessageDAOTestUser;
using kotest::messageDAOBaseId;
using kotest::MessageDAOTestDatabase;
using kotest::messageDAOTestMessage;
using Json = MessageDAOTestDatabase::Json;
using ko::KoBMDbPorchMessageDAO;

constexpr std::uint64_t kMessageQueryT0 = 1'700'000'000'000ULL;  // ms

std::uint64_t messageQueryBase(int i) {
    return messageDAOBaseId(kMessageQueryT0 + i * 1000ULL);
}

std::vector<std::uint64_t> messageQueryBases(const std::optional<KoBMDbPorchMessageDAO::MessageList>& list) {
    std::vector<std::uint64_t> bases;
    if (list)
        for (const auto& message : *list) bases.push_back(message.s_basemsgid);
    return bases;
}

std::vector<std::uint64_t> messageQueryRange(int first, int last) {
    std::vector<std::uint64_t> bases;
    for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1)
        bases.push_back(messageQueryBase(i));
    return bases;
}

// A chat with 1001 holding messages 1 to 30 (base ids one second apart).
void messageQueryFill(MessageDAOTestDatabase& file, int count = 30) {
    for (int i = 1; i <= count; ++i) {
        auto message =
            messageDAOTestMessage(i % 2 ? 1001 : kMessageDAOTestUser, i % 2 ? kMessageDAOTestUser : 1001,
                                  messageQueryBase(i), "text " + std::to_string(i));
        ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    }
}

TEST(KoBMDbPorchMessageQueryE2E, HistoryPagesHonourTheirBoundAndDirection) {
    MessageDAOTestDatabase file("pages.sqlite");
    messageQueryFill(file);
    const struct {
        const char* name;
        std::uint64_t bound;
        std::int64_t count;
        bool forward;
        bool inclusive;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {"back from the newest, inclusive", messageQueryBase(30), 20, false, true, messageQueryRange(30, 11)},
        {"back from the newest, exclusive", messageQueryBase(30), 20, false, false,
         messageQueryRange(29, 10)},
        {"back without a bound", 0, 20, false, true, messageQueryRange(30, 11)},
        {"back near the start", messageQueryBase(3), 20, false, false, messageQueryRange(2, 1)},
        {"forward, inclusive", messageQueryBase(5), 3, true, true, messageQueryRange(5, 7)},
        {"forward, exclusive", messageQueryBase(5), 3, true, false, messageQueryRange(6, 8)},
        {"forward without a bound", 0, 2, true, true, messageQueryRange(1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KoBMDbPorchMessageDAO::PageQuery query;
        query.beforeSbaseMsgId = c.bound;
        query.count = c.count;
        query.dataDirect = c.forward;
        query.isClosed = c.inclusive;
        ko::Error error;
        EXPECT_EQ(messageQueryBases(file.dao->getLocalMessageListByChatType(2, 1001, query, &error)),
                  c.expected);
        EXPECT_FALSE(error) << error.describe();
    }
    EXPECT_FALSE(file.dao->getLocalMessageListByChatType(1, 1001, 0, 20, false, nullptr));
}

TEST(KoBMDbPorchMessageQueryE2E, PageFiltersLeaveOutWhatIsAskedFor) {
    MessageDAOTestDatabase file("filters.sqlite");
    messageQueryFill(file, 5);
    // 2: a system message, 3: recalled, 4: being sent, 5: being received, 1: deleted.
    file.exec("update KOMessage_2_1001 set FROM_CHAR = 0 where S_BASEMSGID = ?", {messageQueryBase(2)});
    file.exec("update KOMessage_2_1001 set RESERVEINT64 = 1 where S_BASEMSGID = ?", {messageQueryBase(3)});
    file.exec("update KOMessage_2_1001 set STATUS = 1 where S_BASEMSGID = ?", {messageQueryBase(4)});
    file.exec("update KOMessage_2_1001 set STATUS = 4 where S_BASEMSGID = ?", {messageQueryBase(5)});
    file.exec("update KOMessage_2_1001 set DELETEFLAG = 1 where S_BASEMSGID = ?", {messageQueryBase(1)});
    KoBMDbPorchMessageDAO::PageQuery all;
    EXPECT_EQ(messageQueryBases(file.dao->getLocalMessageListByChatType(2, 1001, all, nullptr)),
              messageQueryRange(4, 2));
    auto strict = all;
    strict.isRetSysMsg = false;
    strict.isRetSendingMsg = false;
    strict.isCancel = true;
    EXPECT_EQ(messageQueryBases(file.dao->getLocalMessageListByChatType(2, 1001, strict, nullptr)),
              std::vector<std::uint64_t>{});
    auto bySender = all;
    bySender.multiDimSearchCondition = Json{{"senderImid", 1001}};
    EXPECT_EQ(messageQueryBases(file.dao->getLocalMessageListByChatType(2, 1001, bySender, nullptr)),
              messageQueryRange(3, 3));
    EXPECT_EQ(file.dao->getLocalMessageCountByChatType(2, 1001, nullptr), 3);
    EXPECT_EQ(file.dao->getMessagesCount(2, 1001, messageQueryBase(3), nullptr), 2);
    // The offset list keeps deleted rows, never received ones.
    EXPECT_EQ(messageQueryBases(file.dao->getLocalMessageListByChatTypeFrom(2, 1001, 1, 10, true, nullptr)),
              messageQueryRange(2, 4));
}

// Message 30 split into three parts (sub ids 1 to 3).
void messageQuerySplitNewest(MessageDAOTestDatabase& file) {
    for (int part = 1; part <= 3; ++part) {
        auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, messageQueryBase(30), "part");
        message.subId = part;
        message.nextSubId = part < 3 ? part + 1 : 0;
        message.s_msgid2 += part;
        ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    }
}

TEST(KoBMDbPorchMessageQueryE2E, SplitPartsComeTogetherAndCountAsOneMessage) {
    MessageDAOTestDatabase file("split.sqlite");
    messageQueryFill(file, 29);
    messageQuerySplitNewest(file);
    const auto page = file.dao->getLocalMessageListByChatType(2, 1001, 0, 2, false, nullptr);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 4u);
    EXPECT_EQ(messageQueryBases(page),
              (std::vector<std::uint64_t>{messageQueryBase(30), messageQueryBase(30), messageQueryBase(30),
                                          messageQueryBase(29)}));
    EXPECT_EQ((*page)[0].subId, 1);
    EXPECT_EQ((*page)[1].subId, 2);
    EXPECT_EQ((*page)[2].subId, 3);

    // All parts of the message, highest part first.
    const auto parts = file.dao->getMessagesInSameMsgid(2, 1001, messageQueryBase(30), 0, nullptr);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].subId, 3);
    EXPECT_EQ(parts[2].subId, 1);
}

TEST(KoBMDbPorchMessageQueryE2E, SplitPartsStayTogetherInForwardPagesAndSearches) {
    MessageDAOTestDatabase file("split-search.sqlite");
    messageQueryFill(file, 29);
    messageQuerySplitNewest(file);
    // Forward from message 29: one plain message and the three parts of 30.
    const auto forward =
        file.dao->getLocalMessageListByChatType(2, 1001, messageQueryBase(29), 2, true, nullptr);
    EXPECT_EQ(messageQueryBases(forward),
              (std::vector<std::uint64_t>{messageQueryBase(29), messageQueryBase(30), messageQueryBase(30),
                                          messageQueryBase(30)}));
    // A search that finds the parts answers every part, ascending SUB_ID.
    KoBMDbPorchMessageDAO::SearchQuery query;
    query.searchText = "part";
    query.count = 1;
    const auto found = file.dao->searchLocalMessageListByChatType(2, 1001, query, nullptr);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].subId, 1);
    EXPECT_EQ(found[2].subId, 3);
}

TEST(KoBMDbPorchMessageQueryTest, TheReserveIntegerReadsAsRecallAndReceiptFlags) {
    const struct {
        std::int64_t reserve;
        bool recalled;
        std::int32_t flag;
    } cases[] = {{0, false, 0}, {1, true, 0}, {2, false, 2}, {3, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserve);
        ko::KoBMDAOMessage message;
        message.reserveInt64 = c.reserve;
        EXPECT_EQ(message.convertReserveInt64ToMsgCancelFlag(), c.recalled);
        EXPECT_EQ(message.convertReserveInt64ToMsgFlag(), c.flag);
    }
    ko::KoBMDAOMessage message;
    EXPECT_EQ(message.unread_count, -1);
    message.reserveText = R"({"receiptDetail":{"msg_sender":5,"unread_cout":4}})";
    message.convertReservedTextToObjectProperty();
    EXPECT_EQ(message.unread_count, 4);
    message.reserveText = R"({"receiptDetail":{"msg_sender":5}})";
    message.convertReservedTextToObjectProperty();
    EXPECT_EQ(message.unread_count, -1);
    message.reserveText = "{broken";
    message.convertReservedTextToObjectProperty();
    EXPECT_EQ(message.unread_count, -1);
}

TEST(KoBMDbPorchMessageQueryE2E, ForwardPagesStopBelowTheLimit) {
    MessageDAOTestDatabase file("limit.sqlite");
    messageQueryFill(file, 3);
    for (const std::uint64_t base :
         {KoBMDbPorchMessageDAO::kForwardPageLimit, KoBMDbPorchMessageDAO::kForwardPageLimit + 1}) {
        auto far = messageDAOTestMessage(1001, kMessageDAOTestUser, base);
        ASSERT_TRUE(file.dao->addMessage(far, nullptr));
    }
    const auto forward = file.dao->getLocalMessageListByChatType(2, 1001, 0, 20, true, nullptr);
    EXPECT_EQ(messageQueryBases(forward), messageQueryRange(1, 3));
    const auto backward = file.dao->getLocalMessageListByChatType(2, 1001, 0, 20, false, nullptr);
    EXPECT_EQ(backward->size(), 5u);
}

TEST(KoBMDbPorchMessageQueryE2E, SearchesMatchTheTypedTextLiterally) {
    MessageDAOTestDatabase file("search.sqlite");
    const char* texts[] = {"rate 50% off", "costs 500", "abc", "a_c", "x/y", "xy", "ABC again"};
    int i = 0;
    for (const char* text : texts) {
        auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, messageQueryBase(++i), text);
        ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    }
    auto receiving = messageDAOTestMessage(1001, kMessageDAOTestUser, messageQueryBase(++i), "abc hidden");
    receiving.status = 4;
    ASSERT_TRUE(file.dao->addMessage(receiving, nullptr));

    const struct {
        const char* text;
        std::vector<int> expected;  // message numbers, oldest first
    } cases[] = {
        {"50%", {1}}, {"a_c", {4}}, {"/", {5}}, {"x/y", {5}}, {"abc", {3, 7}}, {"500", {2}}, {"%", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::uint64_t> ascending;
        std::vector<std::uint64_t> descending;
        for (const int n : c.expected) ascending.push_back(messageQueryBase(n));
        descending.assign(ascending.rbegin(), ascending.rend());

        KoBMDbPorchMessageDAO::SearchQuery query;
        query.searchText = c.text;
        query.dataDirect = true;
        ko::Error error;
        EXPECT_EQ(messageQueryBases(file.dao->searchLocalMessageListByChatType(2, 1001, query, &error)),
                  ascending);
        EXPECT_FALSE(error) << error.describe();
        EXPECT_EQ(messageQueryBases(
                      file.dao->getLocalMessageListByChatType(2, 1001, std::string(c.text), 10, &error)),
                  descending);
    }
    // Bounds and count of the condition search.
    KoBMDbPorchMessageDAO::SearchQuery bounded;
    bounded.startId = messageQueryBase(2);
    bounded.endid = messageQueryBase(6);
    bounded.isClosed = false;
    bounded.count = 2;
    EXPECT_EQ(messageQueryBases(file.dao->searchLocalMessageListByChatType(2, 1001, bounded, nullptr)),
              messageQueryRange(5, 4));
}

TEST(KoBMDbPorchMessageQueryE2E, SingleMessagesFirstLastAndReadAcknowledgement) {
    MessageDAOTestDatabase file("single.sqlite");
    messageQueryFill(file, 4);
    // 1 deleted, 4 a system message without s_msgid2.
    file.exec("update KOMessage_2_1001 set DELETEFLAG = 1 where S_BASEMSGID = ?", {messageQueryBase(1)});
    file.exec("update KOMessage_2_1001 set FROM_CHAR = 0, S_MSGID2 = 0, STATUS = 0 where S_BASEMSGID = ?",
              {messageQueryBase(4)});
    file.exec("update KOMessage_2_1001 set S_MSGID2 = 0, STATUS = 0 where S_BASEMSGID = ?",
              {messageQueryBase(3)});
    file.exec("update KOMessage_2_1001 set STATUS = 5 where S_BASEMSGID = ?", {messageQueryBase(3)});

    EXPECT_EQ(file.dao->getFirstMessageByChatType(2, 1001, false, false, nullptr)->s_basemsgid,
              messageQueryBase(2));
    EXPECT_EQ(file.dao->getFirstMessageByChatType(2, 1001, true, true, nullptr)->s_basemsgid,
              messageQueryBase(1));
    EXPECT_EQ(file.dao->getLastMessageByChatType(2, 1001, false, false, nullptr)->s_basemsgid,
              messageQueryBase(2));
    EXPECT_EQ(file.dao->getLastMessageByChatType(2, 1001, false, true, nullptr)->s_basemsgid,
              messageQueryBase(4));
    EXPECT_EQ(file.dao->getReadAckMessage(1001, 2, nullptr)->s_basemsgid, messageQueryBase(3));

    EXPECT_FALSE(file.dao->getMessageByChatType(2, 1001, messageQueryBase(1), nullptr));
    EXPECT_TRUE(file.dao->getMessageByChatType(2, 1001, messageQueryBase(1), true, nullptr));
    EXPECT_TRUE(file.dao->isMessageDelete(messageQueryBase(1), 2, 1001, nullptr));
    EXPECT_FALSE(file.dao->isMessageDelete(messageQueryBase(2), 2, 1001, nullptr));
}

TEST(KoBMDbPorchMessageQueryE2E, TheWatermarkCountsOlderMessagesAsDeletedByTheServer) {
    MessageDAOTestDatabase file("watermark.sqlite");
    file.pool->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error&) {
        file.porch->updateTableMap("KOMessage_2_1001", "KOMessage_2_1001", 1000, db);
    });
    file.makeDao();  // the watermark comes back from the stored map
    EXPECT_EQ(file.dao->getDeleteContactBasemsgidFromTableMap(1001, 2), 1000u);
    auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, 5000);
    ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    const struct {
        std::uint64_t base;
        bool deleted;
    } cases[] = {{999, true}, {1000, true}, {1001, false}, {0, true}, {5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(file.dao->isMessageDeleteByServer(2, 1001, c.base, nullptr), c.deleted);
    }
    file.exec("update KOMessage_2_1001 set DELETEFLAG = 1");
    EXPECT_TRUE(file.dao->isMessageDeleteByServer(2, 1001, 5000, nullptr));
    EXPECT_EQ(file.dao->getDeleteContactBasemsgidFromTableMap(1002, 2), 0u);
}

// Base id of a UTC date and hour.
std::uint64_t messageQueryUtcBase(int year, int month, int day, int hour) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = hour;
    return messageDAOBaseId(static_cast<std::uint64_t>(timegm(&date)) * 1000ULL);
}

// Fixes the process's time zone to UTC while it lives.
struct MessageQueryUtcZone {
    std::optional<std::string> saved;
    MessageQueryUtcZone() {
        if (const char* zone = std::getenv("TZ")) saved = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~MessageQueryUtcZone() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

TEST(KoBMDbPorchMessageQueryE2E, TheCalendarCountsVisibleMessagesPerDay) {
    MessageQueryUtcZone utc;
    MessageDAOTestDatabase file("calendar.sqlite");
    const struct {
        int month, day, hour;
        std::int64_t from;
        std::int32_t status;
    } rows[] = {
        {1, 5, 10, 1001, 2},   {1, 31, 0, 1001, 2}, {1, 31, 23, kMessageDAOTestUser, 2},
        {1, 31, 12, 0, 2},      // a system message
        {1, 20, 12, 1001, 4},   // being received
        {2, 1, 0, 1001, 2},     // the next month
        {12, 31, 23, 1001, 2},  // December
    };
    std::uint64_t sequence = 0;
    for (const auto& r : rows) {
        auto message =
            messageDAOTestMessage(r.from, r.from == kMessageDAOTestUser ? 1001 : kMessageDAOTestUser,
                                  messageQueryUtcBase(2024, r.month, r.day, r.hour) + ++sequence);
        message.status = r.status;
        if (r.from == 0) {
            message.to = 1001;
            message.s_msgid2 = 0;
        }
        ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    }
    const auto january = static_cast<std::int64_t>(messageQueryUtcBase(2024, 1, 1, 0) >> 20) / 1000;
    const auto days = file.dao->getCalendarData(2, 1001, january, nullptr);
    ASSERT_TRUE(days);
    EXPECT_EQ(*days, (std::vector<ko::KoCalendarDataResult>{{5, 1, 0}, {31, 2, 0}}));

    const auto midJanuary = static_cast<std::int64_t>(messageQueryUtcBase(2024, 1, 10, 0) >> 20) / 1000;
    EXPECT_EQ(*file.dao->getCalendarData(2, 1001, midJanuary, nullptr),
              (std::vector<ko::KoCalendarDataResult>{{31, 2, 0}}));
    const auto december = static_cast<std::int64_t>(messageQueryUtcBase(2024, 12, 1, 0) >> 20) / 1000;
    EXPECT_EQ(*file.dao->getCalendarData(2, 1001, december, nullptr),
              (std::vector<ko::KoCalendarDataResult>{{31, 1, 0}}));
    const auto march = static_cast<std::int64_t>(messageQueryUtcBase(2024, 3, 1, 0) >> 20) / 1000;
    EXPECT_TRUE(file.dao->getCalendarData(2, 1001, march, nullptr)->empty());
    EXPECT_FALSE(file.dao->getCalendarData(1, 1001, march, nullptr));
}

TEST(KoBMDbPorchMessageQueryE2E, TheSharedTableListsSendingAndReceivingMessages) {
    MessageDAOTestDatabase file("shared.sqlite");
    const char* insert =
        "insert into KOMessage (CHAT_TYPE, FROM_CHAR, TO_CHAR, S_BASEMSGID, S_MSGID2, STATUS, DELETEFLAG) "
        "values "
        "(?, ?, ?, ?, ?, ?, 0)";
    file.exec(insert, {2, kMessageDAOTestUser, 1001, 30, 300, 1});
    file.exec(insert, {2, kMessageDAOTestUser, 1001, 10, 100, 1});
    file.exec(insert, {2, 1001, kMessageDAOTestUser, 20, 200, 4});
    file.exec(insert, {3, 1001, 5555, 40, 900, 2});

    const auto sending = file.dao->getSendingMessageListWithError(nullptr);
    EXPECT_EQ(messageQueryBases(sending), (std::vector<std::uint64_t>{10, 30}));
    const auto receiving = file.dao->getReceivingMessageListWithError(nullptr);
    EXPECT_EQ(messageQueryBases(receiving), (std::vector<std::uint64_t>{20}));
    EXPECT_EQ(file.dao->getMaxSMsgId2MessageByChatType(2, 1001, nullptr)->s_msgid2, 300u);
    EXPECT_EQ(file.dao->getMaxSMsgId2MessageByChatType(3, 5555, nullptr)->s_msgid2, 900u);
    EXPECT_FALSE(file.dao->getMaxSMsgId2MessageByChatType(3, 1001, nullptr));
    EXPECT_FALSE(file.dao->getMaxSMsgId2MessageByChatType(5, 1001, nullptr));
    EXPECT_TRUE(file.dao->getAllMessageTable(nullptr).empty());

    // Where the shared table is missing, its lists fail with the database's error.
    file.exec("drop table KOMessage");
    ko::Error error;
    EXPECT_TRUE(file.dao->getSendingMessageListWithError(&error).empty());
    EXPECT_EQ(error.code, 1);
}

}  // namespace
