// ko::IConversationManagerForUI: what the user interface asks of the
// conversation manager. The conversation manager implements it next to its
// BaseManager base; until it does, the facade's accessor answers null.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IConversationManagerForUI {
public:
    virtual ~IConversationManagerForUI() = default;

    // Whether the application is in the foreground, as the manager counts it.
    virtual bool isApplicationActive() const = 0;
    virtual void setIsApplicationActive(bool active) = 0;
};

}  // namespace ko
