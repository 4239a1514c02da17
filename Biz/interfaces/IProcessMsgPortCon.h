// ko::IProcessMsgPortCon: the local message port that mirrors log lines in real
// time to a log viewer on this machine. The logger sends each written line
// when the real-time flag is on; a port nobody listens on is not an error.
//
// Thread affinity: sendMessage() is called on the logger's line queue, or on
// any thread that logs synchronously; implementations must be safe from any
// thread and must not log (the logger would call them again).
#pragma once

#include <cstdint>
#include <string_view>

namespace ko {

class IProcessMsgPortCon {
public:
    virtual ~IProcessMsgPortCon() = default;
    // Sends the UTF-8 text as one message with the id; false when no port is
    // reachable or the send failed.
    virtual bool sendMessage(std::string_view text, std::int32_t msgID) = 0;
};

}  // namespace ko
