// ko::KoBMDbPorchCharacterDAO: the porch's store of characters (table
// "KOCharacter", one row per id and character type, the owner's fields as JSON
// in DATA) and of group name cards (table "KoGroupCard", one row per group).
//
// It keeps no state: it works on the porch it is made over and lives as long
// as the caller likes. "KOCharacter" is resolved through the porch's table map
// before every statement; a statement meeting SQLite code 11 maps it to a
// fresh, empty table (the failing operation still fails; later ones use the
// new table). "KoGroupCard" comes from the initial schema and has no repair.
//
// Every value is a bound parameter; partial updates take only keys that are
// columns of "KOCharacter" and refuse anything else (or an empty change) with
// an error before any statement runs. Batches are one deferred transaction,
// every row attempted; they answer false when any row failed, with the first
// row's error.
//
// Errors: every `error` is optional; it receives the pool's borrow error and
// then the statement's error.
//
// Thread affinity: any thread; each call borrows one connection for its length.
#pragma once

#include "Biz/DB/KoBMDAOCharacter.h"
#include "Biz/DB/KoBMDbPorch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KoBMDbPorchCharacterDAO {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;
    using Characters = std::vector<KoBMDAOCharacter>;

    static constexpr const char* kTableName = "KOCharacter";
    static constexpr const char* kGroupCardTable = "KoGroupCard";

    explicit KoBMDbPorchCharacterDAO(KoBMDbPorch& porch) : m_porch(porch) {}

    // The table protocol on the caller's connection (both indexes).
    bool createCharacterTableWithConnection(const DatabasePtr& db);

    // ---- writes
    // Replaces the row of (characterId, characterType) whole.
    bool updateCharacter(const KoBMDAOCharacter& character, Error* error = nullptr);
    // Every record in one transaction; false for an empty list (nothing borrowed).
    bool updateCharacters(const Characters& characters, Error* error = nullptr);
    // Sets the columns named by `change` on one row; no row matched is success.
    bool updateCharacter(std::int64_t characterId, std::int32_t type, const Json& change,
                         Error* error = nullptr);
    // Every item in one transaction under the common type; true for an empty list
    // when a connection was had.
    bool updateCharacters(const std::vector<UpdateCharacterDAO>& changes, std::int32_t type,
                          Error* error = nullptr);
    bool deleteCharacter(std::int64_t characterId, std::int32_t type, Error* error = nullptr);
    // Removes rows of every type whose CLIENT_TIME_STAMP is below the stamp.
    bool deleteCharactersOlderThanCTimeStamp(std::int64_t clientTimeStamp, Error* error = nullptr);

    // ---- reads
    std::optional<KoBMDAOCharacter> getCharacter(std::int64_t characterId, std::int32_t type,
                                                 Error* error = nullptr);
    // None when no id but 0 is given (no statement runs) or no connection was had.
    std::optional<Characters> getCharactersWithImids(const std::vector<std::int64_t>& ids, std::int32_t type,
                                                     Error* error = nullptr);
    // Rows of the type and team by ORDER_VALUE.
    Characters getCharactersWithType(std::int32_t type, std::int64_t teamId, bool orderDESC, Error* error);
    Characters getCharactersWithType(std::int32_t type, std::int64_t teamId, Error* error = nullptr) {
        return getCharactersWithType(type, teamId, true, error);
    }
    // Type 5 leaves out negative TEAM_ID, type 4 negative ORDER_VALUE (both then
    // by ORDER_VALUE); any other type answers its rows in no defined order. At
    // most `countNum` rows when it is above 0.
    Characters getLastCharactersWithType(std::int32_t type, bool orderDESC, std::int64_t countNum,
                                         Error* error);
    Characters getAllCharactersWithType(std::int32_t type, bool orderDESC, std::int32_t count, bool isAll,
                                        Error* error) {
        return getLastCharactersWithType(type, orderDESC, isAll ? 0 : count, error);
    }
    Characters getAllCharactersWithType(std::int32_t type, std::int32_t count, bool isAll, Error* error) {
        return getAllCharactersWithType(type, true, count, isAll, error);
    }
    static KoBMDAOCharacter characterFromDatabaseResult(const KoSqlResultSet& row);

    // On code 11: remaps "KOCharacter" and creates it again empty; otherwise false.
    bool processCorruptCharacterTable(const std::string& tableName, const DatabasePtr& db,
                                      const Error& error);

    // ---- group name cards
    // Stamp -1 writes no stamp (the row is replaced whole, so an earlier stamp is lost).
    bool updateGroupCard(std::int64_t groupId, std::int64_t stampTime, const Json& cardInfo,
                         Error* error = nullptr);
    // 0 when there is no row or no connection.
    std::int64_t getGroupCardStampTime(std::int64_t groupId, Error* error = nullptr);
    // [{"gid": id, "data": decoded detail}, ...]
    Json getGroupCard(Error* error = nullptr);
    static Json groupCardFromDatabaseResult(const KoSqlResultSet& row);

private:
    // One whole-record write on a borrowed connection; the failure's error in *failure.
    bool writeCharacter(const DatabasePtr& db, const KoBMDAOCharacter& character, Error* failure);
    bool changeCharacter(const DatabasePtr& db, std::int64_t characterId, std::int32_t type,
                         const Json& change, Error* failure);
    // Reads rows of "KOCharacter" (`sql` names `physicalName`) into `into`;
    // false after a failure, which went to *error, the repair and the log.
    bool readCharacters(const DatabasePtr& db, const std::string& physicalName, const std::string& sql,
                        const std::vector<KoSqlValue>& arguments, Characters& into, const char* logLead,
                        int logLevel, Error* error);
    // A read borrow over "select * from <physical name>" + `tail`.
    Characters readWhere(const std::string& tail, const std::vector<KoSqlValue>& arguments,
                         const char* logLead, Error* error);
    void reportFailure(const DatabasePtr& db, const std::string& physicalName, Error* failure);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
