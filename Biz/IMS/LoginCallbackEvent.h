// ko::LoginCallbackEvent: the bridge of the core's login and state callbacks
// to the IM client; it holds the completion of the login in progress.
//
// Thread affinity: any thread; the completion is behind a lock.
#pragma once

#include "Biz/IMS/KOIMSCallbackBridge.h"
#include "Biz/interfaces/KOIMServer.h"

namespace ko {

class LoginCallbackEvent final : public KOIMSCallbackBridge<KOIMServer::LoginResult> {
public:
    using KOIMSCallbackBridge::KOIMSCallbackBridge;
};

}  // namespace ko
