// ko::IKoServerEventHandler: an object the server session manager routes
// server notifications to. Each handler keeps its own table from the
// notification's function word (for example "msg_notify") to the code that
// handles it; a word missing from the table is simply not handled. No method
// is ever looked up by a name the server sends.
//
// Thread affinity: implementations answer handlesServerEvent from any thread;
// handleServerEvent runs on the IM client's inbound queue or, for the queued
// modules, on the session manager's "eventQueue", possibly several at once.
#pragma once

#include <any>
#include <string_view>

namespace ko {

class IKoServerEventHandler {
public:
    virtual ~IKoServerEventHandler() = default;

    // Whether this object handles the function word.
    virtual bool handlesServerEvent(std::string_view function) const = 0;
    // Handles one notification's data; called only for words it handles. May throw.
    virtual void handleServerEvent(std::string_view function, const std::any& data) = 0;
};

}  // namespace ko
