#include "Biz/DB/KoBMDbPorchMessageDAO.h"

#include "biz/DB/KoBMDbPorchMessageTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kotest::kMessageDAOTestUser;
using kotest::messageDAOBaseId;
using kotest::MessageDAOTestDatabase;
using kotest::messageDAOTestMessage;
using Json = MessageDAOTestDatabase::Json;

constexpr std::uint64_t kMessageDAOT0 = 1'700'000'000'000ULL;  // ms

TEST(KoBMDbPorchMessageDAOE2E, BothDirectionsOfAChatShareThePartnersTable) {
    MessageDAOTestDatabase file("directions.sqlite");
    auto incoming = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    auto reply = messageDAOTestMessage(kMessageDAOTestUser, 1001, messageDAOBaseId(kMessageDAOT0 + 5));
    ko::Error error;
    EXPECT_TRUE(file.dao->addMessage(incoming, &error)) << error.describe();
    EXPECT_TRUE(file.dao->addMessage(reply, &error)) << error.describe();
    EXPECT_GT(incoming.messageId, 0);
    EXPECT_EQ(reply.messageId, incoming.messageId + 1);
    EXPECT_EQ(file.rowCount("KOMessage_2_1001"), 2);

    // The insert trigger dated both rows.
    const auto rows = file.query("select SUMMARYDATE from KOMessage_2_1001");
    for (const auto& row : rows) EXPECT_TRUE(row["SUMMARYDATE"].is_string());

    auto invalid = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0 + 9));
    invalid.chatType = 0;
    ko::Error invalidError;
    EXPECT_FALSE(file.dao->addMessage(invalid, &invalidError));
    EXPECT_FALSE(invalidError);
    EXPECT_EQ(file.rowCount("KOMessage_0_1001"), 0);

    const auto tables = file.dao->getAllMessageTable(nullptr);
    EXPECT_EQ(tables, (std::vector<std::string>{"KOMessage_0_1001", "KOMessage_2_1001"}));
}

TEST(KoBMDbPorchMessageDAOE2E, RowsReadBackFieldForFieldAndValuesNeverBecomeSql) {
    MessageDAOTestDatabase file("roundtrip.sqlite");
    auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0),
                                         "it's \"quoted\"'); drop table KOTableMap; --");
    message.messageBody = message.msgText;
    message.subId = 0;
    message.s_msgid2 = 0xFFFF'FFFF'FFFF'FFF0ULL;  // above the signed range: stored as its bit pattern
    message.senderName = "O'Brien";
    message.contentType = 3;
    message.reserveInt64 = 2;
    message.reserveText = R"({"receiptDetail":{"msg_sender":1001,"unread_cout":0}})";
    message.messageCTime = 1700000000.25;
    ASSERT_TRUE(file.dao->addMessage(message, nullptr));

    auto stored = file.dao->getMessageById(message.messageId, 1001, 2, false, nullptr);
    ASSERT_TRUE(stored);
    auto expected = message;
    expected.unread_count = 0;  // decoded from the reserve text
    EXPECT_EQ(*stored, expected);
    EXPECT_EQ(file.rowCount("KOTableMap"), 0);

    message.reserveText.clear();
    message.s_basemsgid += 1;
    ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    EXPECT_EQ(file.dao->getMessageById(message.messageId, 1001, 2, false, nullptr)->unread_count, -1);
}

TEST(KoBMDbPorchMessageDAOE2E, ASecondAddIsADuplicateWithoutAnError) {
    MessageDAOTestDatabase file("duplicate.sqlite");
    auto first = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ASSERT_TRUE(file.dao->addMessage(first, nullptr));
    auto again = first;
    again.messageId = 0;
    ko::Error error;
    EXPECT_FALSE(file.dao->addMessage(again, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(again.messageId, first.messageId);
    EXPECT_EQ(file.rowCount("KOMessage_2_1001"), 1);

    // Another part of the same message is no duplicate.
    auto part = first;
    part.subId = 2;
    EXPECT_TRUE(file.dao->addMessage(part, nullptr));
    // A deleted copy still counts.
    file.exec("update KOMessage_2_1001 set DELETEFLAG = 1");
    EXPECT_FALSE(file.dao->addMessage(again, nullptr));
    EXPECT_EQ(file.rowCount("KOMessage_2_1001"), 2);
}

TEST(KoBMDbPorchMessageDAOE2E, TheUsersOwnMessageIsFoundUnderItsClientBaseId) {
    MessageDAOTestDatabase file("own.sqlite");
    const auto clientBase = messageDAOBaseId(kMessageDAOT0);
    const auto serverBase = messageDAOBaseId(kMessageDAOT0 + 40);
    auto sent = messageDAOTestMessage(kMessageDAOTestUser, 1001, clientBase);
    sent.s_msgid2 = 0;
    sent.status = 1;
    ASSERT_TRUE(file.dao->addMessage(sent, nullptr));

    auto back = sent;
    back.messageId = 0;
    back.s_basemsgid = serverBase;
    back.s_basemsgid_client = clientBase;
    back.s_msgid2 = 99;
    back.status = 2;
    EXPECT_FALSE(file.dao->addMessage(back, nullptr));
    EXPECT_EQ(back.messageId, sent.messageId);
    const auto rows = file.query("select S_BASEMSGID, S_MSGID2, STATUS from KOMessage_2_1001");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["S_BASEMSGID"].get<std::uint64_t>(), serverBase);
    EXPECT_EQ(rows[0]["S_MSGID2"], 99);
    EXPECT_EQ(rows[0]["STATUS"], 2);

    // Without the client base id the server's copy is a message of its own.
    auto unmatched = back;
    unmatched.s_basemsgid = serverBase + 1;
    unmatched.s_basemsgid_client = 0;
    EXPECT_TRUE(file.dao->addMessage(unmatched, nullptr));
}

TEST(KoBMDbPorchMessageDAOE2E, ADuplicateBringsTheStoredCopyUpToDate) {
    const struct {
        const char* name;
        std::int64_t reserve;
        bool risky;
        std::int32_t status;
        const char* body;
        std::int32_t storedStatus;
    } cases[] = {
        {"recalled", 1, false, 3, kotest::kMessageDAOTestRecallText, 3},
        {"recalled and risky", 1, true, 3, "<body>new body</body>", 3},
        {"arrives being sent", 0, false, 1, "<body>hello</body>", 2},
        {"arrives being received", 0, false, 4, "<body>hello</body>", 2},
        {"arrives failed", 0, false, 3, "<body>hello</body>", 3},
    };
    MessageDAOTestDatabase file("update-duplicate.sqlite");
    std::uint64_t base = messageDAOBaseId(kMessageDAOT0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base += messageDAOBaseId(1000);
        auto stored = messageDAOTestMessage(1001, kMessageDAOTestUser, base);
        ASSERT_TRUE(file.dao->addMessage(stored, nullptr));
        auto copy = messageDAOTestMessage(1001, kMessageDAOTestUser, base, "new body");
        copy.reserveInt64 = c.reserve;
        copy.riskMsg = c.risky;
        copy.status = c.status;
        copy.s_msgid2 = base + 77;
        EXPECT_FALSE(file.dao->addMessage(copy, nullptr));
        const auto row = file.dao->getMessageById(stored.messageId, 1001, 2, true, nullptr);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->messageBody, c.body);
        EXPECT_EQ(row->status, c.storedStatus);
        EXPECT_EQ(row->reserveInt64, c.reserve);
        EXPECT_EQ(row->s_msgid2, base + 77);
    }
    EXPECT_TRUE(file.receipts.empty());
}

TEST(KoBMDbPorchMessageDAOE2E, ADuplicateReceiptMessageHandsItsCountOn) {
    MessageDAOTestDatabase file("receipt.sqlite");
    const auto base = messageDAOBaseId(kMessageDAOT0);
    auto mine = messageDAOTestMessage(kMessageDAOTestUser, 1001, base);
    auto theirs = messageDAOTestMessage(1001, kMessageDAOTestUser, base + 1);
    for (auto* message : {&mine, &theirs}) {
        message->reserveInt64 = 2;
        ASSERT_TRUE(file.dao->addMessage(*message, nullptr));
        message->unread_count = 3;
        EXPECT_FALSE(file.dao->addMessage(*message, nullptr));
    }
    ASSERT_EQ(file.receipts.size(), 2u);
    EXPECT_EQ(file.receipts[0], Json::array({true, 2, 1001, base, mine.s_msgid2, kMessageDAOTestUser, 3}));
    EXPECT_EQ(file.receipts[1], Json::array({false, 2, 1001, base + 1, theirs.s_msgid2, 1001, 3}));
}

TEST(KoBMDbPorchMessageDAOE2E, CorruptionAtTheDuplicateCheckRedirectsAndTheRetryStores) {
    MessageDAOTestDatabase file("corrupt-check.sqlite");
    auto old = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ASSERT_TRUE(file.dao->addMessage(old, nullptr));

    ko::KoSqlDatabase::forceErrorForTableForTesting("KOMessage_2_1001", 11);
    kotest::LogCapture log;
    auto next = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0 + 1));
    ko::Error error;
    EXPECT_TRUE(file.dao->addMessage(next, &error));
    EXPECT_FALSE(error) << error.describe();
    EXPECT_EQ(log.errorsContaining("Check isDuplicateMessage Error"), 1);

    const std::string redirected = "KOMessage_2_1001_" + std::to_string(kMessageDAOT0);
    EXPECT_EQ(file.dao->getMessageTableName(1001, 2), redirected);
    EXPECT_EQ(file.rowCount(redirected), 1);
    ko::KoSqlDatabase::clearForcedErrorsForTesting();
    // The redirection survives a restart, and the earlier row is no longer read.
    file.makeDao();
    EXPECT_EQ(file.dao->getMessageTableName(1001, 2), redirected);
    const auto page = file.dao->getLocalMessageListByChatType(2, 1001, 0, 20, false, nullptr);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ(page->front().s_basemsgid, next.s_basemsgid);
    EXPECT_FALSE(std::filesystem::exists(file.pool->DBPath().parent_path() / ".dbError"));
}

TEST(KoBMDbPorchMessageDAOE2E, AFailedCheckWithoutRedirectionIsAnErrorNotADuplicate) {
    MessageDAOTestDatabase file("failed-check.sqlite");
    auto old = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ASSERT_TRUE(file.dao->addMessage(old, nullptr));
    // Corrupt everywhere: neither the chat's table nor its redirection works.
    ko::KoSqlDatabase::forceErrorForTableForTesting("KOMessage_2_1001", 11);
    ko::KoSqlDatabase::forceErrorForTableForTesting("KOMessage_2_1001_" + std::to_string(kMessageDAOT0), 11);
    auto next = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0 + 1));
    next.messageId = -5;
    ko::Error error;
    EXPECT_FALSE(file.dao->addMessage(next, &error));
    EXPECT_EQ(error.code, 11);
    EXPECT_EQ(next.messageId, -5);

    // An update that meets it reports the failed redirection.
    ko::Error updateError;
    EXPECT_FALSE(file.dao->updateMessageById(old.messageId, 1001, 2, Json{{"STATUS", 3}}, &updateError));
    EXPECT_EQ(updateError.code, 11);
    const auto events = file.statistics->events("db_error");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params["error_type"], 2);
    EXPECT_NE(events[0].params["error_msg"].get<std::string>().find("updateDB KOMessage_2_1001_"),
              std::string::npos);
    EXPECT_GT(events[0].params["db_size"].get<std::int64_t>(), 0);
}

// Damages the on-disk page of `table`'s rows (SQLCipher then fails the page's
// check), after every connection was closed and the log checkpointed.
void messageDAODamageTable(MessageDAOTestDatabase& file, const std::string& table) {
    const auto root = file.query("select rootpage from sqlite_master where name = ?", {table})[0]["rootpage"]
                          .get<std::int64_t>();
    const auto pageSize = file.query("pragma page_size")[0]["page_size"].get<std::int64_t>();
    file.pool->drain();
    std::fstream data(file.pool->DBPath(), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(data);
    data.seekp((root - 1) * pageSize + pageSize / 2);
    const std::string junk(64, '\x5a');
    data.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(KoBMDbPorchMessageDAOE2E, ADamagedPageOnDiskRedirectsTheInsertAndTheRetryStores) {
    MessageDAOTestDatabase file("damaged.sqlite");
    auto old = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ASSERT_TRUE(file.dao->addMessage(old, nullptr));
    messageDAODamageTable(file, "KOMessage_2_1001");

    auto next = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0 + 1));
    ko::Error error;
    EXPECT_TRUE(file.dao->addMessage(next, &error)) << error.describe();
    const std::string redirected = "KOMessage_2_1001_" + std::to_string(kMessageDAOT0);
    EXPECT_EQ(file.dao->getMessageTableName(1001, 2), redirected);
    const auto page = file.dao->getLocalMessageListByChatType(2, 1001, 0, 20, false, nullptr);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ(page->front().messageId, next.messageId);
}

TEST(KoBMDbPorchMessageDAOE2E, AChangeWithAKeyThatIsNoColumnIsRefusedBeforeAnySql) {
    MessageDAOTestDatabase file("refused.sqlite");
    auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    kotest::LogCapture log;
    const Json changes[] = {
        Json{{"STATUS", 3}, {"STATUS = 9 where 1; drop table KOTableMap; --", 1}},
        Json{{"status", 3}},
        Json{{"MESSAGE_ID", 5}},
        Json{{"STATUS", Json::array({1})}},
        Json::object(),
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.dump());
        ko::Error error;
        EXPECT_FALSE(file.dao->updateMessageById(message.messageId, 1001, 2, change, &error));
        EXPECT_EQ(error.domain, ko::KoBMDbPorchMessageDAO::kErrorDomain);
    }
    EXPECT_EQ(log.errorsContaining("refused"), 5);
    const auto row = file.query("select STATUS from KOMessage_2_1001")[0];
    EXPECT_EQ(row["STATUS"], 2);
    EXPECT_EQ(file.rowCount("KOTableMap"), 0);
}

TEST(KoBMDbPorchMessageDAOE2E, ReserveTextPropertiesMergeIntoTheStoredText) {
    MessageDAOTestDatabase file("reserve.sqlite");
    auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    message.reserveText = R"({"md5":["f1"],"unableResend":true})";
    ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    auto reserve = [&] {
        return ko::KoBMDbPorch::objectFromJsonString(
            file.dao->getMessageById(message.messageId, 1001, 2, false, nullptr)->reserveText);
    };

    ko::Error error;
    EXPECT_TRUE(
        file.dao->updateMessageById(message.messageId, 1001, 2, Json{{"unableResend", false}}, &error));
    EXPECT_EQ(reserve(), (Json{{"md5", {"f1"}}, {"unableResend", true}}));

    EXPECT_TRUE(file.dao->updateMessageById(message.messageId, 1001, 2,
                                            Json{{"cancelTime", 1700000001.5}, {"STATUS", 5}}, &error))
        << error.describe();
    EXPECT_EQ(reserve(), (Json{{"md5", {"f1"}}, {"unableResend", true}, {"cancelTime", 1700000001.5}}));
    EXPECT_EQ(file.dao->getMessageById(message.messageId, 1001, 2, false, nullptr)->status, 5);

    // A row without reserve text takes the properties alone.
    auto plain = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0 + 1));
    ASSERT_TRUE(file.dao->addMessage(plain, nullptr));
    EXPECT_TRUE(file.dao->updateMessageById(plain.messageId, 1001, 2, Json{{"unableResend", true}}, nullptr));
    EXPECT_EQ(ko::KoBMDbPorch::objectFromJsonString(
                  file.dao->getMessageById(plain.messageId, 1001, 2, false, nullptr)->reserveText),
              (Json{{"unableResend", true}}));
}

TEST(KoBMDbPorchMessageDAOE2E, AMissingTableIsMadeAgainForTheNextCall) {
    MessageDAOTestDatabase file("missing.sqlite");
    auto message = messageDAOTestMessage(1001, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ASSERT_TRUE(file.dao->addMessage(message, nullptr));
    file.exec("drop table KOMessage_2_1001");
    ko::Error error;
    EXPECT_EQ(file.dao->getLocalMessageCountByChatType(2, 1001, &error), 0);
    EXPECT_EQ(error.code, 1);
    error = {};
    EXPECT_EQ(file.dao->getLocalMessageCountByChatType(2, 1001, &error), 0);
    EXPECT_FALSE(error) << error.describe();
    EXPECT_TRUE(file.dao->addMessage(message, nullptr));
    EXPECT_EQ(file.dao->getLocalMessageCountByChatType(2, 1001, nullptr), 1);
}

TEST(KoBMDbPorchMessageDAOE2E, AChatWithoutATableNameIsRefused) {
    MessageDAOTestDatabase file("negative.sqlite");
    auto message = messageDAOTestMessage(-7, kMessageDAOTestUser, messageDAOBaseId(kMessageDAOT0));
    ko::Error error;
    EXPECT_FALSE(file.dao->addMessage(message, &error));
    EXPECT_EQ(error.code, ko::KoBMDbPorchMessageDAO::kBadTableName);
    EXPECT_EQ(file.dao->getAllMessageTable(nullptr).size(), 0u);
}

}  // namespace

namespace {

TEST(KoBMDbPorchMessageDAOE2E, TheUserConfigurationLiesBesideTheDatabaseFolder) {
    MessageDAOTestDatabase file("configs.sqlite");
    const auto configs = file.pool->DBPath().parent_path().parent_path() / "user_config.plist";
    std::filesystem::remove(configs);
    EXPECT_FALSE(file.dao->getUserConfigsPath());
    std::ofstream(configs) << "<plist/>";
    EXPECT_EQ(file.dao->getUserConfigsPath(), configs.string());
    std::filesystem::remove(configs);
}

}  // namespace
