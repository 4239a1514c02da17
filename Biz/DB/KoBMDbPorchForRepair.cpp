// The porch's repair of the group-chat and calendar tables: a table SQLite
// reports as corrupt (code 11) is mapped to a fresh physical name and created
// again empty there; the damaged table stays in the file, unread.
#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/Log/LogHelper.h"

#include <array>

namespace ko {
namespace {

struct KoBMDbPorchRepairTable {
    const char* logicalName;
    const char* createStatement;
    std::array<const char*, 3> followers;  // run only when the table was created; nullptr ends
    const char* logFormat;                 // nullptr: no log line
};

// "%@" stands for the physical name.
constexpr std::array<KoBMDbPorchRepairTable, 4> kKoBMDbPorchRepairTables{{
    {"KoChat",
     "CREATE TABLE IF NOT EXISTS %@(CHAR_ID integer, CHAR_TYPE integer, TIME_STAMP integer, "
     "CLIENT_TIME_STAMP "
     "integer, ORDER_VALUE integer, data text)",
     {"CREATE UNIQUE INDEX  IF NOT EXISTS %@_UNIX_INDEX_UID on %@(CHAR_ID)", nullptr, nullptr},
     "群聊建表 : "},
    {"KoChatCard",
     "CREATE TABLE IF NOT EXISTS %@(CHAR_ID integer, CHAR_TYPE integer, TIME_STAMP integer, count integer, "
     "member_set text);",
     {"CREATE UNIQUE INDEX  IF NOT EXISTS %@_UNIX_INDEX_UID on %@(CHAR_ID)", nullptr, nullptr},
     "群聊建名片建表 : "},
    {"KoChatMember",
     "CREATE TABLE IF NOT EXISTS %@(CHAR_ID integer, CHAR_TYPE integer, TIME_STAMP integer, member_set text)",
     {"CREATE UNIQUE INDEX  IF NOT EXISTS %@_UNIX_INDEX_UID on %@(CHAR_ID)", nullptr, nullptr},
     "群聊建成员建表 : "},
    {"KOCalendar",
     "CREATE TABLE IF NOT EXISTS %@(CALENDAR_ID integer, MASTER_ID integer, RECURRENCE_ID integer, "
     "START_TIME "
     "integer, END_TIME integer, CALENDAR_DATA text)",
     {"CREATE UNIQUE INDEX IF NOT EXISTS %@_UK ON %@ ('CALENDAR_ID', 'MASTER_ID', 'RECURRENCE_ID');",
      "CREATE INDEX IF NOT EXISTS %@_INDEX_START_TIME ON %@ (START_TIME);",
      "CREATE INDEX IF NOT EXISTS %@_INDEX_END_TIME ON %@ (END_TIME);"},
     nullptr},
}};

}  // namespace

bool KoBMDbPorch::processCorruptTable(const std::string& tableName, const std::string& orginTableName,
                                      const DatabasePtr& db, const Error& error) {
    if (error.code != 11) return false;
    const auto newName = repairCorruptTable(orginTableName, db);
    KO_LOG(LogHelper::kInfo, "数据库表 " + tableName + " 损坏， 重新映射建表 " + newName);
    const bool created = createTableWithConnection({}, orginTableName, db);
    if (!created) KO_LOG(LogHelper::kWarning, "数据库表 " + tableName + " 重新映射建表失败");
    return created;
}

bool KoBMDbPorch::createTableWithConnection(const std::string& /*ignored*/, const std::string& orginTableName,
                                            const DatabasePtr& db) {
    const KoBMDbPorchRepairTable* table = nullptr;
    for (const auto& candidate : kKoBMDbPorchRepairTables)
        if (orginTableName == candidate.logicalName) table = &candidate;
    if (!table || !db) return false;

    const auto name = getTableName(orginTableName);
    if (isTableRegistered(name)) return true;
    if (!isIdentifier(name)) {
        KO_LOG(LogHelper::kError, "refused table name \"" + name + "\"");
        return false;
    }
    if (db->tableExists(name)) {
        KO_LOG(LogHelper::kInfo, "群聊已存在 : " + name);
        registerTable(name);
        return true;
    }
    bool ok = db->executeUpdate(KoBMDbPorch::withTableName(table->createStatement, name));
    if (ok) {
        for (const char* follower : table->followers)
            if (follower) ok = db->executeUpdate(KoBMDbPorch::withTableName(follower, name));
    }
    if (table->logFormat) KO_LOG(LogHelper::kInfo, table->logFormat + name + ", " + (ok ? "成功" : "失败"));
    if (ok) registerTable(name);
    return ok;
}

}  // namespace ko
