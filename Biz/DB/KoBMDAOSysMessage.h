// ko::KoBMDAOSysMessage: one stored system message (friend and group
// requests, their answers, other notices), one field per column of the
// system-message table. The message model converts it to and from its own
// system message; the values of the type, status and result belong to it.
//
// Thread affinity: none; plain data.
#pragma once

#include <cstdint>
#include <string>

namespace ko {

struct KoBMDAOSysMessage {
    std::int64_t messageId = 0;     // MESSAGE_ID, assigned by the database
    std::uint64_t s_basemsgid = 0;  // the server's base message id
    std::int64_t apper = 0;         // character id of the applying side
    std::int64_t accer = 0;         // character id of the accepting side
    std::int32_t status = 0;
    std::string messageBody;  // the system content as JSON text
    double messageCTime = 0;  // send time, seconds since 1970
    std::int32_t sysMsgType = 0;
    std::int32_t result = 0;  // the answer given to the request
    std::string requestId;

    friend bool operator==(const KoBMDAOSysMessage&, const KoBMDAOSysMessage&) = default;
};

}  // namespace ko
