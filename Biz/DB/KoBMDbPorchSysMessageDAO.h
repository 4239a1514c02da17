// ko::KoBMDbPorchSysMessageDAO: the system-message table of the user's
// database, a category of the porch.
//
// The table (logically "KOSysMessage") is made on first use and, when the
// database reports it corrupt (code 11), replaced by an empty table under a
// fresh name that the porch's table map sends the logical name to; the old
// rows stay in the file unread. An add that met the corruption and replaced
// the table is tried once more, never twice.
//
// Every value is a bound parameter; a change map may only name columns of the
// table and is refused before any SQL otherwise. Operations answer false,
// none or an empty list on failure, log it, and leave the error in the
// optional out-parameter; nothing throws.
//
// Thread affinity: any thread; every call runs synchronously on one
// connection borrowed for it.
#pragma once

#include "Biz/DB/KoBMDAOSysMessage.h"
#include "Biz/DB/KoBMDbPorch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KoSqlResultSet;

class KoBMDbPorchSysMessageDAO {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;

    static constexpr const char* kTableName = "KOSysMessage";
    static constexpr std::int64_t kListLimit = 100;

    explicit KoBMDbPorchSysMessageDAO(KoBMDbPorch& porch) : m_porch(porch) {}

    // The table on the caller's connection: known, present or created.
    bool createSysMessageTableWithConnection(const DatabasePtr& db);
    bool addSysMessage(KoBMDAOSysMessage& message, Error* error = nullptr, int retryCount = 0);
    // Sets the columns named by `change`; an id that no row has is success.
    bool updateSysMessageById(std::int64_t messageId, const Json& change, Error* error = nullptr);
    bool deleteSysMessageById(std::int64_t messageId, Error* error = nullptr);
    std::optional<KoBMDAOSysMessage> getSysMessageById(std::int64_t messageId, Error* error = nullptr);
    std::optional<KoBMDAOSysMessage> getSysMessageBySbasemsgId(std::uint64_t sbasemsgid,
                                                               std::int32_t sysmsgType,
                                                               std::int64_t accerChar,
                                                               Error* error = nullptr);
    std::vector<KoBMDAOSysMessage> getAllSysMessageWithError(Error* error = nullptr) {
        return getAllSysMessageByStatus(-1, error);
    }
    // At most kListLimit rows by ascending base id; a status of 0 or below means any.
    std::vector<KoBMDAOSysMessage> getAllSysMessageByStatus(std::int32_t status, Error* error = nullptr);
    static KoBMDAOSysMessage sysMessageFromDatabaseResult(const KoSqlResultSet& row);
    // Replaces the table after code 11; false (and nothing done) for any other code.
    bool processCorruptSysMessageTable(const std::string& tableName, const DatabasePtr& db,
                                       const Error& error);

private:
    // A read on a plain borrow; a failure fills *error, is logged as
    // "<name> error=..." and goes to the corrupt-table handling.
    void read(const char* name, const std::string& where, const std::vector<KoSqlValue>& arguments,
              const std::function<void(const KoSqlResultSet&)>& onRow, Error* error);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
