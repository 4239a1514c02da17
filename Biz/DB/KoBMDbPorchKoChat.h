// ko::KoBMDbPorchKoChat: the porch's store of group chats: the group records
// ("KoChat"), their member id lists ("KoChatMember") and member name cards
// ("KoChatCard"), at most one row per group, found by CHAR_ID alone (every
// `type` argument is accepted and not used).
//
// The tables come from the initial schema; each name is resolved through the
// porch's table map before every statement, and code 11 hands the table to
// the porch's repair (KoBMDbPorch::processCorruptTable), which re-creates it
// empty under a new name. Writes are insert-or-replace on the CHAR_ID index,
// so columns a write does not name become empty. Stamps and order values are
// read back as 64-bit.
//
// Reads by id lists drop zeros; an empty list answers none before anything is
// borrowed. The group batch write is one deferred transaction that attempts
// every record and answers false when any failed, with the first error.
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

class KoBMDbPorchKoChat {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;
    using Characters = std::vector<KoBMDAOCharacter>;
    using Ids = std::vector<std::int64_t>;

    static constexpr const char* kChatTable = "KoChat";
    static constexpr const char* kCardTable = "KoChatCard";
    static constexpr const char* kMemberTable = "KoChatMember";

    explicit KoBMDbPorchKoChat(KoBMDbPorch& porch) : m_porch(porch) {}

    // ---- member cards: card details {"CHAR_ID", "CHAR_TYPE", "member_set", "TIME_STAMP"}
    // Array of the group's card details (at most one).
    Json getKoChatCard(std::int64_t groupId, std::int32_t type, Error* error = nullptr);
    // None for an empty id list (nothing borrowed); an array otherwise.
    std::optional<Json> batchGetKoChatCardWithImids(const Ids& ids, Error* error = nullptr);
    // Stamp -1 leaves TIME_STAMP empty (it reads back as 0).
    bool updateKoChatCard(std::int64_t groupId, std::int32_t type, std::int64_t stampTime,
                          const Json& cardInfo, Error* error = nullptr);
    bool deleteKoChatCard(std::int64_t groupId, std::int32_t type, Error* error = nullptr);

    // ---- member lists: rows from column name to value ("member_set" stays JSON text)
    std::optional<Json> getKoChatMembers(std::int64_t groupId, std::int32_t type, Error* error = nullptr);
    std::optional<Json> batchGetKoChatMembersWithImids(const Ids& ids, Error* error = nullptr);
    // A null member list is stored as an empty list.
    bool updateKoChatMembers(std::int64_t groupId, std::int32_t type, std::int64_t stampTime,
                             const Json& memberInfo, Error* error = nullptr);
    bool deleteKoChatMembers(std::int64_t groupId, std::int32_t type, Error* error = nullptr);

    // ---- group records
    std::optional<KoBMDAOCharacter> getKoChat(std::int64_t groupId, std::int32_t type,
                                              Error* error = nullptr);
    std::optional<Characters> batchGetKoChatsWithImids(const Ids& ids, Error* error = nullptr);
    // Every record by ORDER_VALUE; at most `countNum` when it is above 0.
    Characters batchGetKoChats(bool orderDESC, std::int64_t countNum, Error* error = nullptr);
    // Writes CHAR_ID, CHAR_TYPE and data of every record in one transaction.
    bool updateKoChats(const Characters& chats, Error* error = nullptr);
    bool deleteKoChat(std::int64_t groupId, std::int32_t type, Error* error = nullptr);

    static Json cardDetailFromDBResult(const KoSqlResultSet& row);
    static KoBMDAOCharacter characterFromDBResult(const KoSqlResultSet& row);

private:
    // One read of `logicalName`; `sql` makes the statement from the physical
    // name. False after a failure (logged, in *error, handed to the repair).
    bool read(const DatabasePtr& db, const char* logicalName, const std::string& sql,
              const std::vector<KoSqlValue>& arguments,
              const std::function<void(const KoSqlResultSet&)>& onRow, const std::string& logLead,
              Error* error);
    // A write borrow running one statement; failures as for read().
    bool write(const char* logicalName, const std::function<std::string(const std::string&)>& sql,
               const std::vector<KoSqlValue>& arguments, const std::string& logLead, Error* error);
    enum class IdRead { kNoIds, kNoConnection, kRan };
    // The rows of `logicalName` whose CHAR_ID is one of `ids` (zeros dropped;
    // only zeros: no statement, kRan with no rows).
    IdRead readByIds(const char* logicalName, const Ids& ids,
                     const std::function<void(const KoSqlResultSet&)>& onRow, const std::string& logLead,
                     Error* error);
    void fail(const DatabasePtr& db, const std::string& physicalName, const char* logicalName,
              const std::string& logLead, Error* error);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
