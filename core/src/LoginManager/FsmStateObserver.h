// FsmStateObserver: turns the enter and leave notices of an automaton into one
// call per completed change of state.
//
// Thread affinity: the thread of the automaton it observes.
#pragma once

#include "LoginManager/CFSM.h"

#include <functional>

namespace kocore {

// Attached as enter and leave observer of every state, it calls its function
// with (what onEnter got, the event of the last leave) once per change: after
// an event that is (state left, event); after reset1 it is (new state, event
// of the last change by event), -1 when no state was ever left. Lives on the
// automaton's thread; its creator owns it and detaches it before destroying it.
class FsmStateObserver : public IStateEnterObserver, public IStateLeaveObserver {
public:
    using Function = std::function<void(int, int)>;

    explicit FsmStateObserver(Function function) : m_function(std::move(function)) {}
    ~FsmStateObserver() override = default;

    void onEnter(int state) override {
        if (m_function) m_function(state, m_lastLeft);
    }
    void onLeave(int event) override { m_lastLeft = event; }

private:
    Function m_function;
    int m_lastLeft = -1;
};

}  // namespace kocore
