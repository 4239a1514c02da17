// ko::NotifyCallbackEvent: the bridge of the core's event callback to the IM
// client; it holds the completion of the public-account login in progress.
//
// Thread affinity: any thread; the completion is behind a lock.
#pragma once

#include "Biz/IMS/KOIMSCallbackBridge.h"
#include "Biz/interfaces/KOIMServer.h"

namespace ko {

class NotifyCallbackEvent final : public KOIMSCallbackBridge<KOIMServer::PublicAccountResult> {
public:
    using KOIMSCallbackBridge::KOIMSCallbackBridge;
};

}  // namespace ko
