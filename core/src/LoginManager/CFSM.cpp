// The automaton base of the connect and login automata. The tables are tiny
// (a dozen states), so states are found by a linear walk and events by one
// map lookup in the current state. Every log line opens with the automaton's
// display name; nothing here knows what a state means.
#include "LoginManager/CFSM.h"

#include "relay/IRelay.h"
#include "util/KoCoreLog.h"

#include <algorithm>
#include <cassert>

namespace kocore {

namespace {

template <class Observer>
bool addUnique(std::vector<Observer*>& list, Observer* observer) {
    if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
    return true;
}

template <class Observer>
void removeAll(std::vector<Observer*>& list, Observer* observer) {
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

}  // namespace

CFSM::CFSM(std::string name, IRelay* relay) : m_name(std::move(name)), m_relay(relay) {}

void CFSM::assertOnRelay() const {
#ifndef NDEBUG
    assert((!m_relay || m_relay->isCurrent()) && "an automaton's event applies on its relay only");
#endif
}

CFSM::~CFSM() = default;

bool CFSM::addState(int state, std::string name, StateItem::EnterAction enter, StateItem::LeaveAction leave) {
    if (findState(state)) return false;
    auto item = std::make_unique<StateItem>();
    item->number = state;
    item->name = std::move(name);
    item->enter = std::move(enter);
    item->leave = std::move(leave);
    m_states.push_back(std::move(item));
    return true;
}

bool CFSM::addTransition(int from, int to, int event) {
    StateItem* source = findState(from);
    StateItem* target = findState(to);
    if (!source || !target) return false;
    return source->transitions.emplace(event, target).second;
}

bool CFSM::initFSM(int state) {
    StateItem* item = findState(state);
    if (!item) return false;
    m_stateCur = item;
    PrintLogI("\n%s init to state: %s", m_name.c_str(), item->name.c_str());
    return true;
}

ActionError CFSM::action(int event, void* /*data*/) {
    assertOnRelay();
    StateItem* previous = m_stateCur;
    if (!previous) {
        PrintLogI("\n%s: %s has no action: %d", m_name.c_str(), "(no state)", event);
        return ACTION_NO_TRANSITION;
    }
    const auto found = previous->transitions.find(event);
    if (found == previous->transitions.end()) {
        PrintLogI("\n%s: %s has no action: %d", m_name.c_str(), previous->name.c_str(), event);
        return ACTION_NO_TRANSITION;
    }
    if (previous->leave && !previous->leave(event)) {
        PrintLogI("\n%s: error while leaving: %s", m_name.c_str(), previous->name.c_str());
        return ACTION_LEAVE_REFUSED;
    }
    notifyLeave(event);

    StateItem* target = found->second;
    m_stateCur = target;
    if (target == previous) return ACTION_DONE;

    if (target->enter && !target->enter(previous->number)) {
        m_stateCur = previous;
        PrintLogI("\n%s: error while entering: %s", m_name.c_str(), m_stateCur->name.c_str());
        return ACTION_ENTER_REFUSED;
    }
    notifyEnter(previous->number);
    return ACTION_DONE;
}

bool CFSM::queryAction(int event) const {
    return findAction(m_stateCur, event);
}

bool CFSM::findAction(const StateItem* state, int event) {
    return state && state->transitions.count(event) != 0;
}

StateItem* CFSM::findState(int state) const {
    for (const auto& item : m_states) {
        if (item->number == state) return item.get();
    }
    return nullptr;
}

int CFSM::currentState() const {
    return m_stateCur ? m_stateCur->number : -1;
}

bool CFSM::reset1(int state) {
    return forceState(state, false, true, true);
}

bool CFSM::resetWithoutNotify1(int state) {
    return forceState(state, false, false, false);
}

bool CFSM::reset(int state) {
    return forceState(state, true, true, false);
}

bool CFSM::resetWithoutNotify(int state) {
    return forceState(state, true, false, false);
}

bool CFSM::forceState(int state, bool runEnter, bool notify, bool notifyWithOwnNumber) {
    assertOnRelay();
    StateItem* target = findState(state);
    if (!target) return false;
    StateItem* previous = m_stateCur;
    const int previousNumber = previous ? previous->number : -1;
    m_stateCur = target;
    PrintLogI("\n%s reset to: %s", m_name.c_str(), target->name.c_str());

    // The entered state's own enter action runs: a forced change into a state
    // must prepare that state, whatever was current before.
    if (runEnter && target->enter && !target->enter(previousNumber)) {
        m_stateCur = previous;
        PrintLogI("\n%s: error while entering: %s", m_name.c_str(), target->name.c_str());
        return false;
    }
    if (notify) notifyEnter(notifyWithOwnNumber ? target->number : previousNumber);
    return true;
}

void CFSM::notifyEnter(int value) {
    if (!m_stateCur) return;
    // A copy: an observer may detach itself while being told.
    const auto observers = m_stateCur->enterObservers;
    for (IStateEnterObserver* observer : observers) observer->onEnter(value);
}

void CFSM::notifyLeave(int value) {
    if (!m_stateCur) return;
    const auto observers = m_stateCur->leaveObservers;
    for (IStateLeaveObserver* observer : observers) observer->onLeave(value);
}

bool CFSM::attachEnterObserver(int state, IStateEnterObserver* observer) {
    StateItem* item = findState(state);
    return observer && item && addUnique(item->enterObservers, observer);
}

bool CFSM::attachLeaveObserver(int state, IStateLeaveObserver* observer) {
    StateItem* item = findState(state);
    return observer && item && addUnique(item->leaveObservers, observer);
}

bool CFSM::detachEnterObserver(int state, IStateEnterObserver* observer) {
    StateItem* item = findState(state);
    if (!item) return false;
    removeAll(item->enterObservers, observer);
    return true;
}

bool CFSM::detachLeaveObserver(int state, IStateLeaveObserver* observer) {
    StateItem* item = findState(state);
    if (!item) return false;
    removeAll(item->leaveObservers, observer);
    return true;
}

void CFSM::dumpSelf() const {
    PrintLogI("\n%s: %s", m_name.c_str(), m_stateCur ? m_stateCur->name.c_str() : "(no state)");
}

}  // namespace kocore
