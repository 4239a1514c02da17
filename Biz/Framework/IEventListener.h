// ko::IEventListener: what an event port calls when it fires.
//
// Listeners are shared between ports, hosts and firing threads through
// shared_ptr; a port compares them by identity. processEvent() runs on the
// firing thread. Ports call it through deliverEvent(), which lets a binding end
// the listener for good with retire(): once retire() has returned, the listener
// is running on no other thread and will never run again.
#pragma once

#include "Biz/Framework/CallGate.h"

#include <any>

namespace ko {

class IEventListener {
public:
    virtual ~IEventListener() = default;

    // sender: identity of the firing object (never dereferenced by the port); data: a json
    // dictionary, a shared_ptr to a model, or empty.
    virtual void processEvent(const void* sender, const std::any& data) = 0;

    // Calls processEvent() unless the listener was retired; returns whether it did.
    bool deliverEvent(const void* sender, const std::any& data) {
        CallGate::Scope scope(m_gate);
        if (!scope.entered()) return false;
        processEvent(sender, data);
        return true;
    }
    // Ends the listener on every port: no call starts afterwards, and calls running on other
    // threads have finished when this returns (a call on this thread may be the caller).
    void retire() { m_gate.close(); }
    bool isRetired() const { return m_gate.isClosed(); }

protected:
    IEventListener() = default;
    IEventListener(const IEventListener&) = delete;
    IEventListener& operator=(const IEventListener&) = delete;

private:
    CallGate m_gate;
};

}  // namespace ko
