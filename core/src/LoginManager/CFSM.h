// CFSM: the table-driven state automaton the connect and login automata are
// built on. A derived automaton declares its states and transitions once, puts
// itself into its first state with initFSM, and is then driven by events.
//
// Applying an event (action), where S is the current state and T the target
// that S's table gives for the event:
//
//            no transition for the event                 -> 1, S stays
//   S ---->  S.leave(event) refuses                      -> 4, S stays
//            leave observers of S told, T made current
//            T == S (self-loop)                          -> 0, no enter step
//            T.enter(S) refuses                          -> 3, S current again
//            enter observers of T told with S            -> 0, T current
//
//      +---------+   event e, S.table[e] == T    +---------+
//      |    S    | ----------------------------> |    T    |
//      +---------+  leave(e), notifyLeave(e),     +---------+
//        ^    |     enter(S), notifyEnter(S)
//        |    | e with S.table[e] == S: leave(e), notifyLeave(e) only
//        +----+
//
// Forced changes skip the tables and every leave step:
//
//   operation            enter action of the new state   enter observers
//   reset1               no                              told with the new state's number
//   resetWithoutNotify1  no                              not told
//   reset                yes, with the previous number   told with the previous number
//   resetWithoutNotify   yes, with the previous number   not told
//
// The transition tables themselves belong to the derived automata.
//
// Thread affinity: the owner's thread (the relay thread); no lock, and actions
// and observers run inside the call that triggers them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kocore {

class IRelay;

// Result of CFSM::action.
enum ActionError : int32_t {
    ACTION_DONE = 0,           // moved, or looped on the current state
    ACTION_NO_TRANSITION = 1,  // the current state has no transition for the event
    ACTION_ENTER_REFUSED = 3,  // the target refused; back in the state that was left
    ACTION_LEAVE_REFUSED = 4,  // the current state refused to be left
};

// Told when the state it is attached to is entered; gets the number of the
// state that was left (or, after reset1, the entered state's own number).
class IStateEnterObserver {
public:
    virtual ~IStateEnterObserver() = default;
    virtual void onEnter(int state) = 0;
};

// Told when the state it is attached to is left by an event; gets the event.
class IStateLeaveObserver {
public:
    virtual ~IStateLeaveObserver() = default;
    virtual void onLeave(int event) = 0;
};

// One state of an automaton, owned by it. Observers are kept in the order they
// were attached, without duplicates, and are not owned.
struct StateItem {
    // Gets the number of the state that was left; false refuses the entry.
    using EnterAction = std::function<bool(int)>;
    // Gets the event; false refuses the event.
    using LeaveAction = std::function<bool(int)>;

    int32_t number = 0;
    std::string name;
    EnterAction enter;                          // may be empty
    LeaveAction leave;                          // may be empty
    std::map<int32_t, StateItem*> transitions;  // event -> target, at most one each
    std::vector<IStateEnterObserver*> enterObservers;
    std::vector<IStateLeaveObserver*> leaveObservers;
};

// A state automaton with enter and leave actions and observers. Holds no lock:
// it lives on the thread of its owner (the relay thread), and actions and
// observers run synchronously inside the call that triggers them, so they must
// post follow-up events instead of feeding this automaton directly.
class CFSM {
public:
    // `relay`, when given, is the relay the automaton lives on: debug builds
    // assert that every event and forced change applies on its thread.
    explicit CFSM(std::string name, IRelay* relay = nullptr);
    virtual ~CFSM();

    CFSM(const CFSM&) = delete;
    CFSM& operator=(const CFSM&) = delete;

    const std::string& name() const { return m_name; }

    // false when the number is taken.
    bool addState(int state, std::string name, StateItem::EnterAction enter, StateItem::LeaveAction leave);
    // false when either state is missing or `from` already has a target for
    // the event (the first one stays).
    bool addTransition(int from, int to, int event);
    // Makes a state current without running any action or telling anyone.
    bool initFSM(int state);

    // Applies one event (see the diagram above). Without a current state no
    // event has a transition: the result is ACTION_NO_TRANSITION. `data` is
    // unused and kept for the owners' calling convention.
    ActionError action(int event, void* data = nullptr);
    bool queryAction(int event) const;
    static bool findAction(const StateItem* state, int event);
    StateItem* findState(int state) const;

    // Current state's number, -1 before initFSM.
    int currentState() const;
    const StateItem* currentItem() const { return m_stateCur; }

    // Forced changes (see above); false when the state is missing, and then
    // nothing changes. A refused enter action of reset/resetWithoutNotify puts
    // the previous state back and gives false, as a refused event would.
    bool reset1(int state);
    bool resetWithoutNotify1(int state);
    bool reset(int state);
    bool resetWithoutNotify(int state);

    // Tell the observers of the current state; nothing without one.
    void notifyEnter(int value);
    void notifyLeave(int value);

    // false for a null observer or a missing state; attaching twice keeps one.
    bool attachEnterObserver(int state, IStateEnterObserver* observer);
    bool attachLeaveObserver(int state, IStateLeaveObserver* observer);
    // false for a missing state; true also when the observer was not attached.
    bool detachEnterObserver(int state, IStateEnterObserver* observer);
    bool detachLeaveObserver(int state, IStateLeaveObserver* observer);

    void dumpSelf() const;

private:
    // Makes the state current, logs the change, then runs the enter action
    // (when asked) and the observers (when asked).
    bool forceState(int state, bool runEnter, bool notify, bool notifyWithOwnNumber);
    // Debug builds: stops the program when called off the automaton's relay.
    void assertOnRelay() const;

    std::string m_name;
    IRelay* m_relay = nullptr;
    std::vector<std::unique_ptr<StateItem>> m_states;
    StateItem* m_stateCur = nullptr;
};

}  // namespace kocore
