// LoginDataCenter: the login records of the data cache, each behind its own lock.
//
// Thread affinity: any thread; every record takes its own lock.
#pragma once

#include "records/GuardedRecord.h"
#include "records/KeyInfo.h"
#include "records/KickoutNotify.h"
#include "records/LoginACK.h"
#include "records/LoginAckExtension.h"
#include "records/LoginREQ.h"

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
