// The character store and the group name-card cache. Whole-record writes and
// batches run in a deferred transaction that the pool commits whatever the
// rows did, so a batch attempts every row and reports the first failure;
// partial updates are checked against the table's columns before any SQL
// text is made from their keys.
#include "Biz/DB/KoBMDbPorchCharacterDAO.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

using dbstore::Json;

constexpr std::string_view kKoBMDbPorchCharacterColumns[] = {
    "CHAR_ID", "CHAR_TYPE", "TEAM_ID", "TIME_STAMP", "CLIENT_TIME_STAMP", "ORDER_VALUE", "DATA"};

// Row writes of a borrowed connection; the DATA text is made by the caller.
std::string koCharacterErrorText(const Error& error) {
    return error ? error.describe() : std::string();
}

}  // namespace

bool KoBMDbPorchCharacterDAO::createCharacterTableWithConnection(const DatabasePtr& db) {
    return dbstore::ensureTable(m_porch, kTableName, db, "人员表已存在 : ", [&](const std::string& name) {
        bool ok = db->executeUpdate(
            "CREATE TABLE IF NOT EXISTS " + name +
            " (CHAR_ID integer NOT NULL,CHAR_TYPE integer NOT NULL,TEAM_ID integer NOT NULL DEFAULT "
            "0,TIME_STAMP integer,CLIENT_TIME_STAMP integer,ORDER_VALUE integer NOT NULL DEFAULT 0,DATA "
            "text, "
            "primary key('CHAR_ID', 'CHAR_TYPE'));");
        if (ok) {
            db->executeUpdate("CREATE UNIQUE INDEX IF NOT EXISTS " + name + "_UK ON " + name +
                              " ('CHAR_ID', 'CHAR_TYPE');");
            ok = db->executeUpdate("CREATE INDEX IF NOT EXISTS " + name + "_INDEX_CHAR_TYPE ON " + name +
                                   " (CHAR_TYPE);");
        }
        KO_LOG(LogHelper::kInfo, "人员表建表 : " + name + ", " + (ok ? "成功" : "失败"));
        return ok;
    });
}

bool KoBMDbPorchCharacterDAO::processCorruptCharacterTable(const std::string& tableName,
                                                           const DatabasePtr& db, const Error& error) {
    return dbstore::processCorruptStoreTable(
        m_porch, tableName, kTableName, db, error,
        [&](const DatabasePtr& c) { return createCharacterTableWithConnection(c); });
}

void KoBMDbPorchCharacterDAO::reportFailure(const DatabasePtr& db, const std::string& physicalName,
                                            Error* failure) {
    const auto error = db->lastError();
    if (failure) *failure = error;
    processCorruptCharacterTable(physicalName, db, error);
}

// ---- writes ---------------------------------------------------------------------------

bool KoBMDbPorchCharacterDAO::writeCharacter(const DatabasePtr& db, const KoBMDAOCharacter& character,
                                             Error* failure) {
    Error jsonError;
    const auto data = KoBMDbPorch::jsonStringFromObject(character.data, &jsonError);
    if (jsonError) {
        if (failure) *failure = jsonError;
        return false;
    }
    const auto name = m_porch.getTableName(kTableName);
    const bool ok =
        db->executeUpdate("insert or replace into " + name +
                              " (CHAR_ID,CHAR_TYPE,TEAM_ID,TIME_STAMP,CLIENT_TIME_STAMP,ORDER_VALUE,DATA) "
                              "values (?,?,?,?,?,?,?)",
                          {character.characterId, character.characterType, character.teamId,
                           character.timeStamp, character.cTimeStamp, character.orderValue, data});
    if (!ok) reportFailure(db, name, failure);
    return ok;
}

bool KoBMDbPorchCharacterDAO::updateCharacter(const KoBMDAOCharacter& character, Error* error) {
    Error outcome;
    const bool ok = dbstore::runWrite(
        m_porch, true,
        [&](const DatabasePtr& db, Error& failure) { return writeCharacter(db, character, &failure); },
        &outcome);
    if (error) *error = outcome;
    KO_LOG(LogHelper::kInfo, "updateCharacter_db:characterId=" + std::to_string(character.characterId) +
                                 ",timeStamp=" + std::to_string(character.timeStamp) +
                                 ",cTimeStamp=" + std::to_string(character.cTimeStamp) +
                                 ",error=" + koCharacterErrorText(outcome));
    return ok;
}

bool KoBMDbPorchCharacterDAO::updateCharacters(const Characters& characters, Error* error) {
    if (characters.empty()) return false;
    return dbstore::runBatch(
        m_porch, characters.size(),
        [&](const DatabasePtr& db, std::size_t i, Error& failure) {
            const auto& character = characters[i];
            if (writeCharacter(db, character, &failure)) return true;
            KO_LOG(LogHelper::kInfo, "updateCharacters_db(insert or relplace):characterId=" +
                                         std::to_string(character.characterId) +
                                         ",timeStamp=" + std::to_string(character.timeStamp) +
                                         ",cTimeStamp=" + std::to_string(character.cTimeStamp) +
                                         ",error=" + koCharacterErrorText(failure));
            return false;
        },
        error);
}

bool KoBMDbPorchCharacterDAO::changeCharacter(const DatabasePtr& db, std::int64_t characterId,
                                              std::int32_t type, const Json& change, Error* failure) {
    const auto name = m_porch.getTableName(kTableName);
    if (!dbstore::checkChangeColumns(change, kKoBMDbPorchCharacterColumns, kTableName, failure)) return false;
    const auto sets = KoBMDbPorch::genUpdateSQL(change, name, failure);
    if (!sets) return false;
    Json parameters = change;
    parameters["where_CHAR_ID"] = characterId;
    parameters["where_CHAR_TYPE"] = type;
    const bool ok = db->executeUpdateWithParameterDictionary(
        *sets + "where CHAR_ID = :where_CHAR_ID and CHAR_TYPE = :where_CHAR_TYPE", parameters);
    if (!ok) reportFailure(db, name, failure);
    return ok;
}

bool KoBMDbPorchCharacterDAO::updateCharacter(std::int64_t characterId, std::int32_t type, const Json& change,
                                              Error* error) {
    Error outcome;
    bool ok = false;
    // A refused change runs nothing, so it borrows nothing either.
    if (dbstore::checkChangeColumns(change, kKoBMDbPorchCharacterColumns, kTableName, &outcome))
        ok = dbstore::runWrite(
            m_porch, false,
            [&](const DatabasePtr& db, Error& failure) {
                return changeCharacter(db, characterId, type, change, &failure);
            },
            &outcome);
    if (error) *error = outcome;
    KO_LOG(LogHelper::kInfo, "updateCharacter_db:characterId=" + std::to_string(characterId) +
                                 ",change=" + change.dump() + ",error=" + koCharacterErrorText(outcome));
    return ok;
}

bool KoBMDbPorchCharacterDAO::updateCharacters(const std::vector<UpdateCharacterDAO>& changes,
                                               std::int32_t type, Error* error) {
    return dbstore::runBatch(
        m_porch, changes.size(),
        [&](const DatabasePtr& db, std::size_t i, Error& failure) {
            const bool ok = changeCharacter(db, changes[i].characterId, type, changes[i].change, &failure);
            KO_LOG(LogHelper::kInfo, "updateCharacters_db:characterType=" + std::to_string(type) +
                                         ",change=" + changes[i].change.dump() +
                                         ",error=" + koCharacterErrorText(failure));
            return ok;
        },
        error);
}

bool KoBMDbPorchCharacterDAO::deleteCharacter(std::int64_t characterId, std::int32_t type, Error* error) {
    Error outcome;
    const bool ok = dbstore::runWrite(
        m_porch, false,
        [&](const DatabasePtr& db, Error& failure) {
            const auto name = m_porch.getTableName(kTableName);
            if (db->executeUpdate("delete from " + name + " where CHAR_ID = ? and CHAR_TYPE = ?",
                                  {characterId, type}))
                return true;
            reportFailure(db, name, &failure);
            return false;
        },
        &outcome);
    if (error) *error = outcome;
    KO_LOG(LogHelper::kInfo, "deleteCharacter_db:characterId=" + std::to_string(characterId) +
                                 ",error=" + koCharacterErrorText(outcome));
    return ok;
}

bool KoBMDbPorchCharacterDAO::deleteCharactersOlderThanCTimeStamp(std::int64_t clientTimeStamp,
                                                                  Error* error) {
    Error outcome;
    const bool ok = dbstore::runWrite(
        m_porch, false,
        [&](const DatabasePtr& db, Error& failure) {
            const auto name = m_porch.getTableName(kTableName);
            if (db->executeUpdate("delete from " + name + " where CLIENT_TIME_STAMP < ?", {clientTimeStamp}))
                return true;
            reportFailure(db, name, &failure);
            return false;
        },
        &outcome);
    if (error) *error = outcome;
    KO_LOG(LogHelper::kInfo, "deleteCharactersOlderThanCTimeStamp_db:clientTimeStamp=" +
                                 std::to_string(clientTimeStamp) + ",error=" + koCharacterErrorText(outcome));
    return ok;
}

// ---- reads ----------------------------------------------------------------------------

bool KoBMDbPorchCharacterDAO::readCharacters(const DatabasePtr& db, const std::string& physicalName,
                                             const std::string& sql, const std::vector<KoSqlValue>& arguments,
                                             Characters& into, const char* logLead, int logLevel,
                                             Error* error) {
    if (dbstore::queryRows(*db, sql, arguments, [&](const KoSqlResultSet& row) {
            into.push_back(characterFromDatabaseResult(row));
        }))
        return true;
    Error failure;
    reportFailure(db, physicalName, &failure);
    if (error) *error = failure;
    KO_LOG(logLevel, std::string(logLead) + failure.describe());
    return false;
}

std::optional<KoBMDAOCharacter> KoBMDbPorchCharacterDAO::getCharacter(std::int64_t characterId,
                                                                      std::int32_t type, Error* error) {
    auto rows = readWhere(" where CHAR_ID = ? and CHAR_TYPE = ? limit 1", {characterId, type},
                          "getCharacter error=", error);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::optional<KoBMDbPorchCharacterDAO::Characters> KoBMDbPorchCharacterDAO::getCharactersWithImids(
    const std::vector<std::int64_t>& ids, std::int32_t type, Error* error) {
    const auto kept = dbstore::nonZeroIds(ids);
    if (kept.empty()) return std::nullopt;
    std::optional<Characters> rows;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            rows.emplace();
            const auto name = m_porch.getTableName(kTableName);
            dbstore::forEachIdSlice(kept, [&](std::vector<KoSqlValue> slice) {
                const auto sql = "select * from " + name + " where CHAR_ID in (" +
                                 dbstore::placeholders(slice.size()) + ") and CHAR_TYPE = ?";
                slice.emplace_back(type);
                return readCharacters(db, name, sql, slice, *rows,
                                      "getCharactersWithImids error=", LogHelper::kInfo, error);
            });
        },
        error);
    return rows;
}

KoBMDbPorchCharacterDAO::Characters KoBMDbPorchCharacterDAO::readWhere(
    const std::string& tail, const std::vector<KoSqlValue>& arguments, const char* logLead, Error* error) {
    Characters rows;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            const auto name = m_porch.getTableName(kTableName);
            readCharacters(db, name, "select * from " + name + tail, arguments, rows, logLead,
                           LogHelper::kInfo, error);
        },
        error);
    return rows;
}

KoBMDbPorchCharacterDAO::Characters KoBMDbPorchCharacterDAO::getCharactersWithType(std::int32_t type,
                                                                                   std::int64_t teamId,
                                                                                   bool orderDESC,
                                                                                   Error* error) {
    return readWhere(std::string(" where CHAR_TYPE = ? and TEAM_ID = ? order by ORDER_VALUE ") +
                         (orderDESC ? "DESC" : "ASC"),
                     {type, teamId}, "getCharactersWithType error=", error);
}

KoBMDbPorchCharacterDAO::Characters KoBMDbPorchCharacterDAO::getLastCharactersWithType(std::int32_t type,
                                                                                       bool orderDESC,
                                                                                       std::int64_t countNum,
                                                                                       Error* error) {
    const std::string direction = orderDESC ? "DESC" : "ASC";
    std::string tail = " where CHAR_TYPE = ?";
    if (type == 5)
        tail += " and TEAM_ID >= 0  order by ORDER_VALUE " + direction;
    else if (type == 4)
        tail += " and ORDER_VALUE >= 0 order by ORDER_VALUE " + direction;
    if (countNum > 0) tail += " limit " + std::to_string(countNum);
    return readWhere(tail, {type}, "getLastCharactersWithType error=", error);
}

KoBMDAOCharacter KoBMDbPorchCharacterDAO::characterFromDatabaseResult(const KoSqlResultSet& row) {
    KoBMDAOCharacter character;
    character.characterId = row.int64For("CHAR_ID");
    character.characterType = static_cast<std::int32_t>(row.int64For("CHAR_TYPE"));
    character.teamId = row.int64For("TEAM_ID");
    character.timeStamp = row.int64For("TIME_STAMP");
    character.cTimeStamp = row.int64For("CLIENT_TIME_STAMP");
    character.orderValue = row.int64For("ORDER_VALUE");
    character.data = KoBMDbPorch::objectFromJsonString(row.textFor("DATA"));
    return character;
}

// ---- group name cards -----------------------------------------------------------------

bool KoBMDbPorchCharacterDAO::updateGroupCard(std::int64_t groupId, std::int64_t stampTime,
                                              const Json& cardInfo, Error* error) {
    Error failure;
    const auto detail = KoBMDbPorch::jsonStringFromObject(cardInfo, &failure);
    bool ok = false;
    if (!failure) {
        m_porch.databasePool()->getDatabase(
            [&](const DatabasePtr& db, const Error&) {
                if (!db) return;
                ok = stampTime == -1
                         ? db->executeUpdate(std::string("insert or replace into ") + kGroupCardTable +
                                                 " (GID,detail) values (?,?)",
                                             {groupId, detail})
                         : db->executeUpdate(std::string("insert or replace into ") + kGroupCardTable +
                                                 " (GID,detail,stamp_time) values (?,?,?)",
                                             {groupId, detail, stampTime});
                if (!ok) failure = db->lastError();
            },
            error, false, true);
    }
    if (failure) {
        if (error) *error = failure;
        KO_LOG(LogHelper::kInfo,
               "updateGroupCard_db:gid=" + std::to_string(groupId) + ",error=" + failure.describe());
    }
    return ok;
}

std::int64_t KoBMDbPorchCharacterDAO::getGroupCardStampTime(std::int64_t groupId, Error* error) {
    std::int64_t stamp = 0;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            bool first = true;
            if (!dbstore::queryRows(
                    *db, std::string("select stamp_time from ") + kGroupCardTable + " where gid= ?",
                    {groupId},
                    [&](const KoSqlResultSet& row) {
                        if (first) stamp = row.int64At(0);
                        first = false;
                    }) &&
                error)
                *error = db->lastError();
        },
        error);
    return stamp;
}

Json KoBMDbPorchCharacterDAO::getGroupCard(Error* error) {
    Json cards = Json::array();
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            if (!dbstore::queryRows(*db, std::string("select * from ") + kGroupCardTable + " ", {},
                                    [&](const KoSqlResultSet& row) {
                                        cards.push_back(Json{{"gid", row.int64For("GID")},
                                                             {"data", groupCardFromDatabaseResult(row)}});
                                    }) &&
                error)
                *error = db->lastError();
        },
        error);
    return cards;
}

Json KoBMDbPorchCharacterDAO::groupCardFromDatabaseResult(const KoSqlResultSet& row) {
    return KoBMDbPorch::objectFromJsonString(row.textFor("detail"));
}

}  // namespace ko
