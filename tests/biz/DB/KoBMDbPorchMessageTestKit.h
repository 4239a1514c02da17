// kotest::MessageDAOTestDatabase: a keyed database file of its own under the
// test data root, with the initial schema of the user database, a porch, and
// the message category over it (signed-in user kMessageDAOTestUser, a manual
// clock, a recording statistics manager, fixed recall text). Shared by the
// message-table tests; destroyed (pool included) at the end of a test.
#pragma once

#include "Biz/DB/DatabaseUpgraderResource.h"
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/DB/KoBMDbPorchMessageDAO.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Util/PropertyList.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/ManualClock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kotest {

constexpr std::int64_t kMessageDAOTestUser = 42;
constexpr const char* kMessageDAOTestRecallText = "[recalled]";
// A base id: milliseconds since 1970 shifted left by 20 bits.
constexpr std::uint64_t messageDAOBaseId(std::uint64_t ms) {
    return ms << 20;
}

class MessageDAOTestStrings : public ko::ILocalizedStrings {
public:
    std::string localizedString(const std::string& key) const override {
        return key == ko::KoBMDbPorchMessageDAO::kCancelTextKey ? kMessageDAOTestRecallText : key;
    }
};

struct MessageDAOTestDatabase {
    using Json = ko::KoBMDbPorchMessageDAO::Json;

    std::shared_ptr<ko::ZTKoDatabasePool> pool;
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<FakeStatisticManager> statistics = std::make_shared<FakeStatisticManager>();
    std::shared_ptr<ko::KoBMDbPorch> porch;
    std::unique_ptr<ko::KoBMDbPorchMessageDAO> dao;
    std::vector<Json> receipts;  // receipt follow-ups: [own, chatType, chatId, base, msgid2, sender, count]

    explicit MessageDAOTestDatabase(const std::string& name) {
        const auto folder = dataRoot() / "MessageDAO" / "db";
        std::filesystem::create_directories(folder);
        pool = ko::ZTKoDatabasePool::poolWithDBPath(folder / name);
        pool->setCipherKeyValue(std::string("0123456789abcdef0123456789abcdef"));
        runInitialSchema();
        makeDao();
    }
    ~MessageDAOTestDatabase() {
        ko::KoSqlDatabase::clearForcedErrorsForTesting();
        pool->destroy();
    }

    // A new porch and category over the same file, as after a restart.
    void makeDao() {
        porch = std::make_shared<ko::KoBMDbPorch>(pool, clock);
        ko::KoBMDbPorchMessageDAO::Services services;
        services.currentUserId = [] { return kMessageDAOTestUser; };
        services.strings = std::make_shared<MessageDAOTestStrings>();
        services.statistics = [s = statistics] { return std::static_pointer_cast<ko::IStatisticManager>(s); };
        services.clock = clock;
        services.receiptFollowUp = [this](bool own, std::int32_t chatType, std::int64_t chatId,
                                          std::uint64_t base, std::uint64_t msgid2, std::int64_t sender,
                                          std::int64_t count) {
            receipts.push_back(Json::array({own, chatType, chatId, base, msgid2, sender, count}));
        };
        dao = std::make_unique<ko::KoBMDbPorchMessageDAO>(porch, std::move(services));
    }

    void runInitialSchema() {
        const auto script = ko::PropertyList::parse(ko::DatabaseUpgraderResource::text());
        ASSERT_TRUE(script);
        const std::string sql = (*script)["initial"]["sql"];
        std::size_t start = 0;
        while (start < sql.size()) {
            auto end = sql.find(';', start);
            if (end == std::string::npos) end = sql.size();
            const auto statement = sql.substr(start, end - start);
            start = end + 1;
            if (statement.find_first_not_of(" \t\r\n") != std::string::npos) exec(statement);
        }
    }

    void exec(const std::string& sql, const std::vector<ko::KoSqlValue>& arguments = {}) {
        pool->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            EXPECT_TRUE(db->executeUpdate(sql, arguments)) << sql << ": " << db->lastErrorMessage();
        });
    }
    Json query(const std::string& sql, const std::vector<ko::KoSqlValue>& arguments = {}) {
        Json rows = Json::array();
        pool->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error&) {
            ASSERT_TRUE(db);
            auto set = db->executeQuery(sql, arguments);
            ASSERT_TRUE(set) << sql << ": " << db->lastErrorMessage();
            rows = ko::KoBMDbPorch::queryByDbResultSet(*set);
        });
        return rows;
    }
    std::int64_t rowCount(const std::string& table) {
        return query("select count(*) as n from " + table)[0]["n"].get<std::int64_t>();
    }
};

// A message of chat type 2 from `from` to `to` with base id `base`, its
// server ids derived from it.
inline ko::KoBMDAOMessage messageDAOTestMessage(std::int64_t from, std::int64_t to, std::uint64_t base,
                                                const std::string& text = "hello") {
    ko::KoBMDAOMessage message;
    message.chatType = 2;
    message.status = 2;
    message.from = from;
    message.to = to;
    message.s_basemsgid = base;
    message.s_msgid = base + 1;
    message.s_msgid2 = base + 2;
    message.c_basemsgid = base + 3;
    message.c_msgid = 7;
    message.messageBody = "<body>" + text + "</body>";
    message.msgText = text;
    message.messageCTime = static_cast<double>(base >> 20) / 1000.0;
    return message;
}

}  // namespace kotest
