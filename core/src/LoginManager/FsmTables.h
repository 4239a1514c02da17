// The fixed tables of an automaton built on CFSM: its states with their
// handlers and its transitions, registered in the order written.
//
// Thread affinity: none; constant tables.
#pragma once

#include "LoginManager/CFSM.h"

#include <cassert>
#include <cstddef>

namespace kocore {

template <class Fsm, class State>
struct FsmStateRow {
    State state;
    bool (Fsm::*enter)(const int&);
    bool (Fsm::*leave)(const int&);
};

template <class State, class Action>
struct FsmTransition {
    State from;
    Action event;
    State to;
};

// Registers every state (named by `nameOf`) and then every transition. A
// refused registration means the tables themselves are wrong: a programming
// error, stopped by an assertion.
template <class Fsm, class State, class Action, std::size_t N, std::size_t M>
void registerFsmTables(Fsm& fsm, const FsmStateRow<Fsm, State> (&states)[N],
                       const FsmTransition<State, Action> (&transitions)[M], const char* (*nameOf)(int)) {
    for (const auto& row : states) {
        const auto enter = row.enter;
        const auto leave = row.leave;
        Fsm* self = &fsm;
        [[maybe_unused]] const bool added = fsm.addState(
            static_cast<int>(row.state), nameOf(static_cast<int>(row.state)),
            [self, enter](int v) { return (self->*enter)(v); },
            [self, leave](int v) { return (self->*leave)(v); });
        assert(added && "automaton state table");
    }
    for (const auto& t : transitions) {
        [[maybe_unused]] const bool added =
            fsm.addTransition(static_cast<int>(t.from), static_cast<int>(t.to), static_cast<int>(t.event));
        assert(added && "automaton transition table");
    }
}

}  // namespace kocore
