// A signed-in user's real database for the store tests: the keyed file with
// the initial schema, made by ZTDatabaseUpdater under the test data root, and
// a porch over its pool. Each test takes a user id of its own; the user's
// folder is emptied first. Forced table errors are cleared afterwards.
#pragma once

#include "Biz/Common/BaseDataProvider.h"
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTDatabaseUpdater.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "platform/ManualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kotest {

struct KoBMDbPorchStoreTestUser {
    using Json = ko::KoBMDbPorch::Json;

    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::unique_ptr<ko::ZTDatabaseUpdater> updater;
    std::unique_ptr<ko::KoBMDbPorch> porch;

    explicit KoBMDbPorchStoreTestUser(std::int64_t uid) {
        std::error_code ignored;
        std::filesystem::remove_all(ko::BaseDataProvider::dictionaryFolder(uid).parent_path(), ignored);
        updater = std::make_unique<ko::ZTDatabaseUpdater>(uid);
        porch = std::make_unique<ko::KoBMDbPorch>(updater->databasePool(), clock);
    }
    ~KoBMDbPorchStoreTestUser() { ko::KoSqlDatabase::clearForcedErrorsForTesting(); }

    const std::shared_ptr<ko::ZTKoDatabasePool>& pool() const { return updater->databasePool(); }

    void exec(const std::string& sql, const std::vector<ko::KoSqlValue>& arguments = {}) {
        pool()->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            EXPECT_TRUE(db->executeUpdate(sql, arguments)) << sql << ": " << db->lastErrorMessage();
        });
    }
    Json query(const std::string& sql) {
        Json rows = Json::array();
        pool()->getDatabase([&](const std::shared_ptr<ko::KoSqlDatabase>& db, const ko::Error& error) {
            ASSERT_TRUE(db) << error.describe();
            auto set = db->executeQuery(sql);
            ASSERT_TRUE(set) << sql << ": " << db->lastErrorMessage();
            rows = ko::KoBMDbPorch::queryByDbResultSet(*set);
        });
        return rows;
    }
    // The milliseconds that a repair now puts into a table's new name.
    std::string repairSuffix() const {
        return "_" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        clock->wallNow().time_since_epoch())
                                        .count());
    }
};

// An error the pool never gives: a borrow overwrites it with its own (none).
inline ko::Error untouchedError() {
    return ko::Error("untouched", 99);
}

}  // namespace kotest
