// The system-message table on real encrypted files under the test data root.
#include "Biz/DB/KoBMDbPorchSysMessageDAO.h"
#include "biz/DB/KoBMDbPorchMessageTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using ko::KoBMDAOSysMessage;
using ko::KoBMDbPorchSysMessageDAO;
using kotest::MessageDAOTestDatabase;
using Json = KoBMDbPorchSysMessageDAO::Json;

KoBMDAOSysMessage sysMessageTestRecord(std::uint64_t base, std::int32_t status = 1) {
    KoBMDAOSysMessage message;
    message.s_basemsgid = base;
    message.apper = 11;
    message.accer = 22;
    message.status = status;
    message.messageBody = R"({"type":"friend"})";
    message.messageCTime = 1700000000.25;
    message.sysMsgType = 3;
    message.result = -1;  // stored as its unsigned 32-bit pattern, read back as -1
    message.requestId = "r-" + std::to_string(base);
    return message;
}

int sysMessageTestAddLines(const kotest::LogCapture& log) {
    int count = 0;
    for (const auto& line : log.lines()) count += line.message.find("addSysMessage_db:") != std::string::npos;
    return count;
}

TEST(KoBMDbPorchSysMessageDAOTest, TheFirstAddCreatesTheTableAndEveryFieldRoundTrips) {
    MessageDAOTestDatabase file("sys-first.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    auto first = sysMessageTestRecord(500);
    ko::Error error;
    ASSERT_TRUE(dao.addSysMessage(first, &error)) << error.describe();
    EXPECT_GT(first.messageId, 0);
    auto second = sysMessageTestRecord(501);
    ASSERT_TRUE(dao.addSysMessage(second));
    EXPECT_EQ(second.messageId, first.messageId + 1);

    EXPECT_EQ(dao.getSysMessageById(first.messageId, &error), first);
    EXPECT_EQ(dao.getSysMessageBySbasemsgId(500, 3, 22), first);
    // Any one of the three values differing finds nothing.
    EXPECT_FALSE(dao.getSysMessageBySbasemsgId(502, 3, 22));
    EXPECT_FALSE(dao.getSysMessageBySbasemsgId(500, 4, 22));
    EXPECT_FALSE(dao.getSysMessageBySbasemsgId(500, 3, 23));
}

TEST(KoBMDbPorchSysMessageDAOTest, AnUnknownIdGivesNothingWithoutAnError) {
    MessageDAOTestDatabase file("sys-unknown.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    auto message = sysMessageTestRecord(1);
    ASSERT_TRUE(dao.addSysMessage(message));
    ko::Error error;
    EXPECT_FALSE(dao.getSysMessageById(9999, &error));
    EXPECT_FALSE(error) << error.describe();
}

TEST(KoBMDbPorchSysMessageDAOTest, ListsAtMost100BySmallestBaseIdAndFiltersByStatus) {
    MessageDAOTestDatabase file("sys-list.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    // 150 rows stored in descending base-id order, status 2 on every third.
    for (std::uint64_t i = 150; i >= 1; --i) {
        auto message = sysMessageTestRecord(1000 + i, i % 3 == 0 ? 2 : 1);
        ASSERT_TRUE(dao.addSysMessage(message));
    }
    for (const std::int32_t any : {0, -1}) {
        const auto all = dao.getAllSysMessageByStatus(any);
        ASSERT_EQ(all.size(), 100u);
        for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].s_basemsgid, 1001 + i);
    }
    EXPECT_EQ(dao.getAllSysMessageWithError().size(), 100u);
    const auto two = dao.getAllSysMessageByStatus(2);
    ASSERT_EQ(two.size(), 50u);
    for (const auto& message : two) EXPECT_EQ(message.status, 2);
}

TEST(KoBMDbPorchSysMessageDAOTest, UpdateChangesOnlyTheNamedColumnsAndRefusesBadMaps) {
    MessageDAOTestDatabase file("sys-update.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    auto message = sysMessageTestRecord(7);
    ASSERT_TRUE(dao.addSysMessage(message));
    ko::Error error;
    EXPECT_TRUE(dao.updateSysMessageById(message.messageId, {{"STATUS", 3}}, &error)) << error.describe();
    auto expected = message;
    expected.status = 3;
    EXPECT_EQ(dao.getSysMessageById(message.messageId), expected);
    EXPECT_TRUE(dao.updateSysMessageById(4242, {{"STATUS", 9}}));  // no such row: nothing changes

    const struct {
        const char* what;
        Json change;
    } refused[] = {
        {"an empty map", Json::object()},
        {"a key that is no column", {{"STATUS = 1; drop table KOSysMessage; --", 1}}},
        {"not a map", Json::array({1})},
    };
    const auto table = file.porch->getTableName("KOSysMessage");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ko::Error refusal;
        EXPECT_FALSE(dao.updateSysMessageById(message.messageId, c.change, &refusal));
        EXPECT_TRUE(refusal);
        EXPECT_EQ(file.porch->getTableName("KOSysMessage"), table) << "the table is not replaced";
    }
    EXPECT_EQ(dao.getSysMessageById(message.messageId), expected);
}

TEST(KoBMDbPorchSysMessageDAOTest, DeleteRemovesOneRow) {
    MessageDAOTestDatabase file("sys-delete.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    auto a = sysMessageTestRecord(1);
    auto b = sysMessageTestRecord(2);
    ASSERT_TRUE(dao.addSysMessage(a));
    ASSERT_TRUE(dao.addSysMessage(b));
    EXPECT_TRUE(dao.deleteSysMessageById(a.messageId));
    EXPECT_FALSE(dao.getSysMessageById(a.messageId));
    EXPECT_TRUE(dao.getSysMessageById(b.messageId));
}

TEST(KoBMDbPorchSysMessageDAOTest, ACorruptTableIsReplacedAndTheAddTriedOnceMore) {
    MessageDAOTestDatabase file("sys-corrupt.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    auto old = sysMessageTestRecord(1);
    ASSERT_TRUE(dao.addSysMessage(old));
    const auto oldTable = file.porch->getTableName("KOSysMessage");
    ko::KoSqlDatabase::forceErrorForTableForTesting(oldTable, 11);
    file.clock->advance(std::chrono::milliseconds(10));

    kotest::LogCapture log;
    auto fresh = sysMessageTestRecord(2);
    EXPECT_TRUE(dao.addSysMessage(fresh));
    EXPECT_EQ(sysMessageTestAddLines(log), 2);
    EXPECT_NE(file.porch->getTableName("KOSysMessage"), oldTable);
    const auto all = dao.getAllSysMessageWithError();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], fresh);
    EXPECT_FALSE(dao.getSysMessageBySbasemsgId(old.s_basemsgid, old.sysMsgType, old.accer))
        << "rows of the replaced table are not read again";
}

TEST(KoBMDbPorchSysMessageDAOTest, ASecondCorruptionDuringTheRetryIsFinal) {
    MessageDAOTestDatabase file("sys-corrupt-twice.sqlite");
    KoBMDbPorchSysMessageDAO dao(*file.porch);
    auto old = sysMessageTestRecord(1);
    ASSERT_TRUE(dao.addSysMessage(old));
    const auto oldTable = file.porch->getTableName("KOSysMessage");
    // The fresh name the repair will choose, already in the file and damaged too.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(file.clock->wallNow().time_since_epoch());
    const auto freshTable = "KOSysMessage_" + std::to_string(ms.count());
    file.exec("create table " + freshTable + " (MESSAGE_ID integer primary key)");
    ko::KoSqlDatabase::forceErrorForTableForTesting(oldTable, 11);
    ko::KoSqlDatabase::forceErrorForTableForTesting(freshTable, 11);

    kotest::LogCapture log;
    auto message = sysMessageTestRecord(2);
    ko::Error error;
    EXPECT_FALSE(dao.addSysMessage(message, &error));
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(sysMessageTestAddLines(log), 2) << "tried twice, never a third time";
}

}  // namespace
