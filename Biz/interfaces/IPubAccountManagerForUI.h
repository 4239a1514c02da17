// ko::IPubAccountManagerForUI: what the user interface asks of the
// public-account manager. The public-account manager implements it next to
// its BaseManager base; until it does, the facade's accessor answers null.
//
// Events (each an EventPort owned by the manager; listeners run on the firing
// thread):
//   onStaffInfoRefreshed   the user's company information was fetched or changed
//   onUpdateHomePage       the enterprise home page was downloaded; no data
//   onAppMsgPushNotify     an application-message push; data: a dictionary
//   onToDoRecvRemind       a to-do reminder arrived; data: the message
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/Framework/EventPort.h"

#include <memory>

namespace ko {

class IPubAccountManagerForUI {
public:
    virtual ~IPubAccountManagerForUI() = default;

    virtual std::shared_ptr<EventPort> onStaffInfoRefreshed() const = 0;
    virtual std::shared_ptr<EventPort> onUpdateHomePage() const = 0;
    virtual std::shared_ptr<EventPort> onAppMsgPushNotify() const = 0;
    virtual std::shared_ptr<EventPort> onToDoRecvRemind() const = 0;

    // The home-page manager deletes its cached preview page.
    virtual void deletePreviewPageHtml() = 0;
};

}  // namespace ko
