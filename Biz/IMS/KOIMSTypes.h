// What every part of the IM protocol client shares: the completion of a sent
// packet and the error domains and codes that requests complete with.
//
//   "Server"        -1    the link is down, or the client is shut down or gone
//   "com.zanto"     -100  no answer within the packet's time-out ("seq" in userInfo)
//   "com.zanto.ko"  code  an answer other than 200, or -1 for a body that cannot be read
#pragma once

#include "platform/Error.h"

#include <functional>
#include <memory>

namespace ko {

class KOIMSPacket;

// Runs once per request: with the answer packet and no error, or with no
// packet and the error that ended the request.
using KOIMSPacketCallback =
    std::function<void(const std::shared_ptr<KOIMSPacket>& answer, const Error& error)>;

inline constexpr const char* kKOIMSServerErrorDomain = "Server";
inline constexpr const char* kKOIMSTimeoutErrorDomain = "com.zanto";
inline constexpr const char* kKOIMSModuleErrorDomain = "com.zanto.ko";
inline constexpr const char* kKOIMSModuleServerErrorDomain = "com.zanto.ko.server";
inline constexpr int kKOIMSLinkDownErrorCode = -1;
inline constexpr int kKOIMSTimeoutErrorCode = -100;
inline constexpr int kKOIMSSuccessCode = 200;
// The userInfo key of the time-out error's sequence number.
inline constexpr const char* kKOIMSSeqKey = "seq";
// The userInfo key of the text that names a request whose answer could not be read.
inline constexpr const char* kKOIMSFailureReasonKey = "failureReason";

}  // namespace ko
