// ko::IKoServerManagerForUI: what the user interface asks of the server
// session manager. The server session manager implements it next to its
// BaseManager base; until it does, the facade's accessor answers null.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IKoServerManagerForUI {
public:
    virtual ~IKoServerManagerForUI() = default;

    // The manual server setting ("IpSetting.cfg" with ENABLE=1) was in force
    // when the IM client was set up.
    virtual bool isManualConfigEnable() const = 0;
};

}  // namespace ko
