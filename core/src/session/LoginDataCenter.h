// LoginDataCenter: the login records of the data cache, each behind its own lock.
//
// Thread affinity: any thread; every record takes its own lock.
#pragma once

#include "session/GuardedRecord.h"
#include "session/KeyInfo.h"
#include "session/KickoutNotify.h"
#include "session/LoginACK.h"
#include "session/LoginAckExtension.h"
#include "session/LoginREQ.h"

namespace kocore {

// Part of DataCenter; safe from any thread (see GuardedRecord).
struct LoginDataCenter {
    GuardedRecord<LoginREQ> loginReq;
    GuardedRecord<LoginACK> loginAck;
    GuardedRecord<KickoutNotify> kickoutNotify;
    GuardedRecord<LoginAckExtension> extension;
    GuardedRecord<KeyInfo> keyinfo;
};

}  // namespace kocore
