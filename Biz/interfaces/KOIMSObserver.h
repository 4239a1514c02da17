// ko::KOIMSObserver: the receiver of the IM client's server events (the
// server session manager).
//
// Thread affinity: onServerEvent is called on the IM client's "dataQueue".
#pragma once

#include <memory>

namespace ko {

class KOIMSEventImpl;

class KOIMSObserver {
public:
    virtual ~KOIMSObserver() = default;
    virtual void onServerEvent(const std::shared_ptr<KOIMSEventImpl>& event) = 0;
};

}  // namespace ko
