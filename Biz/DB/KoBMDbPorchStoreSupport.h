// Helpers shared by the porch's table stores (characters, conversations,
// group chats): the table protocol of a store that creates its own table, the
// check that keeps change-map keys to a table's columns, a query runner that
// reports the connection's error state, and id lists for "in (...)" reads.
//
// Header-only on purpose: the stores are the only users and each is small.
//
// Thread affinity: none of their own; they run on the caller's thread on the
// connection it has borrowed.
#pragma once

#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/Log/LogHelper.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ko::dbstore {

using Json = KoBMDbPorch::Json;
using DatabasePtr = KoBMDbPorch::DatabasePtr;

// SQLite's primary code for a malformed (corrupt) database.
inline constexpr int kSqlCorrupt = 11;

// The table protocol: known in this run, or found in the file, or created by
// `create` on the connection (its outcome decides); registers the physical
// name on success. `existsLog` is the INFO line's lead when the table is found.
inline bool ensureTable(KoBMDbPorch& porch, const std::string& logicalName, const DatabasePtr& db,
                        std::string_view existsLog, const std::function<bool(const std::string&)>& create) {
    if (!db) return false;
    const auto name = porch.getTableName(logicalName);
    if (porch.isTableRegistered(name)) return true;
    if (!KoBMDbPorch::isIdentifier(name)) {
        KO_LOG(LogHelper::kError, "refused table name \"" + name + "\"");
        return false;
    }
    bool ok = true;
    if (db->tableExists(name))
        KO_LOG(LogHelper::kInfo, std::string(existsLog) + name);
    else
        ok = create(name);
    if (ok) porch.registerTable(name);
    return ok;
}

// The repair of a store's own table after code 11: maps the logical name to a
// fresh physical one and creates it there with `createTable`. Any other code
// (or none) answers false and does nothing.
inline bool processCorruptStoreTable(KoBMDbPorch& porch, const std::string& physicalName,
                                     const std::string& logicalName, const DatabasePtr& db,
                                     const Error& error,
                                     const std::function<bool(const DatabasePtr&)>& createTable) {
    if (error.code != kSqlCorrupt || !db) return false;
    KO_LOG(LogHelper::kInfo, "数据库表 " + physicalName + " 损坏， 重新映射建表");
    porch.repairCorruptTable(logicalName, db);
    const bool created = createTable(db);
    if (!created) KO_LOG(LogHelper::kWarning, "数据库表 " + physicalName + " 重新映射建表失败");
    return created;
}

// Whether every key of `change` names one of `columns` (compared without
// regard to case, as SQLite does). An empty or non-object change, or an
// unknown key, fills *error and answers false: nothing may run then.
inline bool checkChangeColumns(const Json& change, std::span<const std::string_view> columns,
                               std::string_view tableName, Error* error) {
    const auto refuse = [&](int code, const std::string& why) {
        KO_LOG(LogHelper::kError, why);
        if (error) *error = Error(KoBMDbPorch::kErrorDomain, code, why);
        return false;
    };
    if (!change.is_object() || change.empty())
        return refuse(KoBMDbPorch::kEmptyDictionary, "the change map must be a non-empty object");
    const auto sameName = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [key, value] : change.items()) {
        const bool known = std::any_of(columns.begin(), columns.end(),
                                       [&](std::string_view column) { return sameName(column, key); });
        if (!known)
            return refuse(KoBMDbPorch::kBadIdentifier,
                          "refused change of \"" + key + "\": no column of " + std::string(tableName));
    }
    return true;
}

// Runs the query, hands every row to `onRow`, closes the rows; answers
// whether the connection reports no error afterwards.
inline bool queryRows(KoSqlDatabase& db, const std::string& sql, const std::vector<KoSqlValue>& arguments,
                      const std::function<void(const KoSqlResultSet&)>& onRow) {
    auto rows = db.executeQuery(sql, arguments);
    if (rows) {
        while (rows->next()) onRow(*rows);
        rows->close();
    }
    return db.lastErrorCode() == 0;
}

// Creating a store's table on demand, on the caller's connection: known in
// this run, or found in the file, or made by `createFormat` ("%@" standing
// for the physical name). The physical name is registered on success. The
// log lines are the same for every store.
inline bool createTableOnDemand(KoBMDbPorch& porch, const std::string& logicalName,
                                std::string_view createFormat, const DatabasePtr& db) {
    return ensureTable(porch, logicalName, db, "会话表已存在 : ", [&](const std::string& name) {
        const bool ok = db->executeUpdate(KoBMDbPorch::withTableName(createFormat, name));
        KO_LOG(LogHelper::kInfo, "会话表建表 : " + name + ", " + (ok ? "成功" : "失败"));
        return ok;
    });
}

// Replacing a store's table that the database reported corrupt (code 11
// only): the logical name goes to a fresh physical table, created at once.
inline bool replaceCorruptTable(KoBMDbPorch& porch, const std::string& physicalName,
                                const std::string& logicalName, std::string_view createFormat,
                                const DatabasePtr& db, const Error& error) {
    return processCorruptStoreTable(porch, physicalName, logicalName, db, error, [&](const DatabasePtr& d) {
        return createTableOnDemand(porch, logicalName, createFormat, d);
    });
}

// The ids without zeros.
inline std::vector<std::int64_t> nonZeroIds(const std::vector<std::int64_t>& ids) {
    std::vector<std::int64_t> kept;
    kept.reserve(ids.size());
    for (const auto id : ids)
        if (id != 0) kept.push_back(id);
    return kept;
}

// "?,?,?" for `count` parameters.
inline std::string placeholders(std::size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
    return text;
}

// Borrows a connection (inside a deferred transaction when asked, which the
// pool commits whatever happened) and runs `work`, which answers whether it
// succeeded and puts its failure into the Error it is given. The borrow's
// error, then the failure, go to *error; false without a connection.
inline bool runWrite(KoBMDbPorch& porch, bool inTransaction,
                     const std::function<bool(const DatabasePtr&, Error&)>& work, Error* error) {
    bool ok = false;
    Error failure;
    const auto block = [&](const DatabasePtr& db, const Error&) {
        if (db) ok = work(db, failure);
    };
    if (inTransaction)
        porch.databasePool()->getDeferredTransactionDatabase(block, error, true);
    else
        porch.databasePool()->getDatabase(block, error, false, true);
    if (failure && error) *error = failure;
    return ok;
}

// The rows of a batch in one deferred transaction: `row(db, i, failure)` for
// every i below `count`, each attempted whatever the others did. False
// without a connection or when any row failed, with the first failure.
inline bool runBatch(KoBMDbPorch& porch, std::size_t count,
                     const std::function<bool(const DatabasePtr&, std::size_t, Error&)>& row, Error* error) {
    return runWrite(
        porch, true,
        [&](const DatabasePtr& db, Error& firstFailure) {
            bool all = true;
            for (std::size_t i = 0; i < count; ++i) {
                Error failure;
                if (row(db, i, failure)) continue;
                all = false;
                if (!firstFailure) firstFailure = failure;
            }
            return all;
        },
        error);
}

// Keeps an "in (...)" list under SQLite's smallest limit of bound parameters.
inline constexpr std::size_t kIdsPerStatement = 900;

// Calls `statement` with the ids in slices of at most kIdsPerStatement, as
// bound values; stops at the first slice that answers false.
template <class Statement>
bool forEachIdSlice(const std::vector<std::int64_t>& ids, Statement&& statement) {
    for (std::size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
        const auto last = std::min(ids.size(), first + kIdsPerStatement);
        std::vector<KoSqlValue> slice;
        slice.reserve(last - first + 1);
        for (auto i = first; i < last; ++i) slice.emplace_back(ids[i]);
        if (!statement(std::move(slice))) return false;
    }
    return true;
}

}  // namespace ko::dbstore
