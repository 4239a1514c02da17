// ko::IPhoneContactManagerForUI: what the user interface asks of the phone-contact manager.
// PhoneContactManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IPhoneContactManagerForUI {
public:
    virtual ~IPhoneContactManagerForUI() = default;
};

}  // namespace ko
