// ko::KoBMDAOCharacter and ko::UpdateCharacterDAO: one stored character and
// one partial change of it, as the character store (KoBMDbPorchCharacterDAO)
// writes and reads them; the group-chat store reuses the record for its rows.
//
// Plain values: no I/O, copyable between queues.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace ko {

struct KoBMDAOCharacter {
    std::int64_t characterId = 0;
    std::int32_t characterType = 0;
    // The character's relation to the user; never stored, so 0 after a read.
    std::int32_t characterRelation = 0;
    std::int64_t teamId = 0;      // friend team, 0 for none
    std::int64_t timeStamp = 0;   // the server's stamp
    std::int64_t cTimeStamp = 0;  // the client's stamp
    std::int64_t orderValue = 0;  // sort key within a type
    // The owner's own fields; null means no map (stored as empty text).
    nlohmann::ordered_json data;
};

struct UpdateCharacterDAO {
    std::int64_t characterId = 0;
    // Column name of KOCharacter -> new value, bound unchanged (a change of
    // DATA carries the JSON text itself).
    nlohmann::ordered_json change = nlohmann::ordered_json::object();
};

}  // namespace ko
