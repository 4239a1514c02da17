#include "LoginManager/CFSM.h"
#include "LoginManager/FsmStateObserver.h"

#include "core/CoreLogCapture.h"
#include "core/LoginTestKit.h"

#include "relay/IoContextRelay.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kocore::ActionError;
using kocore::CFSM;
using kocore::FsmStateObserver;

enum State { Idle = 0, Busy = 1, Done = 2 };
enum Event { Start = 10, Finish = 11, Poll = 12, Abort = 13 };

// A three-state automaton whose actions record their calls and can be told to
// refuse. Idle -Start-> Busy -Finish-> Done, Busy -Poll-> Busy, Done -Abort-> Idle.
class TestFsm : public CFSM {
public:
    TestFsm() : CFSM("TestFsm") {
        for (int s : {Idle, Busy, Done}) {
            const char* names[] = {"Idle", "Busy", "Done"};
            EXPECT_TRUE(addState(
                s, names[s],
                [this, s](int from) {
                    calls.push_back("enter" + std::to_string(s) + "<" + std::to_string(from));
                    return !refuseEnter[s];
                },
                [this, s](int event) {
                    calls.push_back("leave" + std::to_string(s) + "/" + std::to_string(event));
                    return !refuseLeave[s];
                }));
        }
        EXPECT_TRUE(addTransition(Idle, Busy, Start));
        EXPECT_TRUE(addTransition(Busy, Done, Finish));
        EXPECT_TRUE(addTransition(Busy, Busy, Poll));
        EXPECT_TRUE(addTransition(Done, Idle, Abort));
        EXPECT_TRUE(initFSM(Idle));
    }

    std::vector<std::string> calls;
    bool refuseEnter[3] = {false, false, false};
    bool refuseLeave[3] = {false, false, false};
};

// Records every notice with the state the automaton reports at that moment.
class Recorder : public kocore::IStateEnterObserver, public kocore::IStateLeaveObserver {
public:
    void onEnter(int value) override { notices.push_back("E" + std::to_string(value)); }
    void onLeave(int value) override { notices.push_back("L" + std::to_string(value)); }
    std::vector<std::string> notices;
};

class CFSMTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s : {Idle, Busy, Done}) {
            ASSERT_TRUE(fsm.attachEnterObserver(s, &recorder));
            ASSERT_TRUE(fsm.attachLeaveObserver(s, &recorder));
        }
        fsm.calls.clear();
    }
    TestFsm fsm;
    Recorder recorder;
};

TEST_F(CFSMTest, ActionResultCodesAndWhatEachOneRuns) {
    struct Case {
        const char* name;
        State from;
        Event event;
        int refuseEnter;  // state whose enter action refuses, or -1
        int refuseLeave;
        ActionError result;
        State after;
        std::vector<std::string> calls;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"moves", Idle, Start, -1, -1, kocore::ACTION_DONE, Busy, {"leave0/10", "enter1<0"}, {"L10", "E0"}},
        {"no transition", Idle, Finish, -1, -1, kocore::ACTION_NO_TRANSITION, Idle, {}, {}},
        {"leave refused", Idle, Start, -1, Idle, kocore::ACTION_LEAVE_REFUSED, Idle, {"leave0/10"}, {}},
        {"enter refused",
         Idle,
         Start,
         Busy,
         -1,
         kocore::ACTION_ENTER_REFUSED,
         Idle,
         {"leave0/10", "enter1<0"},
         {"L10"}},
        {"self-loop", Busy, Poll, Busy, -1, kocore::ACTION_DONE, Busy, {"leave1/12"}, {"L12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fsm.resetWithoutNotify1(c.from));
        fsm.calls.clear();
        recorder.notices.clear();
        std::fill(std::begin(fsm.refuseEnter), std::end(fsm.refuseEnter), false);
        std::fill(std::begin(fsm.refuseLeave), std::end(fsm.refuseLeave), false);
        if (c.refuseEnter >= 0) fsm.refuseEnter[c.refuseEnter] = true;
        if (c.refuseLeave >= 0) fsm.refuseLeave[c.refuseLeave] = true;

        EXPECT_EQ(fsm.action(c.event, nullptr), c.result);
        EXPECT_EQ(fsm.currentState(), c.after);
        EXPECT_EQ(fsm.calls, c.calls);
        EXPECT_EQ(recorder.notices, c.notices);
    }
}

TEST_F(CFSMTest, RefusalsAndMissingTransitionsAreLogged) {
    kotest::CoreLogCapture log;
    fsm.action(Finish);
    fsm.refuseLeave[Idle] = true;
    fsm.action(Start);
    fsm.refuseLeave[Idle] = false;
    fsm.refuseEnter[Busy] = true;
    fsm.action(Start);
    const std::vector<std::string> expected = {"TestFsm: Idle has no action: 11",
                                               "TestFsm: error while leaving: Idle",
                                               "TestFsm: error while entering: Idle"};
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(CFSMTest, QueryActionAndFindActionReadTheTables) {
    EXPECT_TRUE(fsm.queryAction(Start));
    EXPECT_FALSE(fsm.queryAction(Poll));
    EXPECT_TRUE(CFSM::findAction(fsm.findState(Busy), Poll));
    EXPECT_FALSE(CFSM::findAction(nullptr, Poll));
    EXPECT_EQ(fsm.findState(7), nullptr);
}

TEST_F(CFSMTest, BuildingRefusesDuplicatesAndUnknownStates) {
    EXPECT_FALSE(fsm.addState(Busy, "Again", nullptr, nullptr));
    EXPECT_EQ(fsm.findState(Busy)->name, "Busy");
    EXPECT_FALSE(fsm.addTransition(Idle, Done, Start));  // first target stays
    EXPECT_FALSE(fsm.addTransition(Idle, 9, Poll));
    EXPECT_FALSE(fsm.addTransition(9, Idle, Poll));
    EXPECT_FALSE(fsm.initFSM(9));
    EXPECT_EQ(fsm.currentState(), Idle);
    EXPECT_EQ(fsm.action(Start), kocore::ACTION_DONE);
    EXPECT_EQ(fsm.currentState(), Busy);
}

TEST_F(CFSMTest, Reset1TellsTheEnterObserversTheNewStateWithoutActions) {
    kotest::CoreLogCapture log;
    EXPECT_TRUE(fsm.reset1(Idle));  // already current: still told
    EXPECT_TRUE(fsm.reset1(Done));
    EXPECT_EQ(fsm.currentState(), Done);
    EXPECT_TRUE(fsm.calls.empty());
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"E0", "E2"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"TestFsm reset to: Idle", "TestFsm reset to: Done"}));

    recorder.notices.clear();
    EXPECT_FALSE(fsm.reset1(9));
    EXPECT_EQ(fsm.currentState(), Done);
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(CFSMTest, ResetVariantsRunTheNewStatesEnterActionAsAsked) {
    EXPECT_TRUE(fsm.resetWithoutNotify1(Busy));
    EXPECT_TRUE(fsm.calls.empty());
    EXPECT_TRUE(recorder.notices.empty());

    EXPECT_TRUE(fsm.reset(Done));
    EXPECT_EQ(fsm.calls, (std::vector<std::string>{"enter2<1"}));
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"E1"}));

    fsm.calls.clear();
    recorder.notices.clear();
    EXPECT_TRUE(fsm.resetWithoutNotify(Idle));
    EXPECT_EQ(fsm.calls, (std::vector<std::string>{"enter0<2"}));
    EXPECT_TRUE(recorder.notices.empty());

    fsm.refuseEnter[Busy] = true;
    EXPECT_FALSE(fsm.reset(Busy));
    EXPECT_EQ(fsm.currentState(), Idle);
}

TEST_F(CFSMTest, ObserversAttachOnceAndDetach) {
    Recorder other;
    EXPECT_FALSE(fsm.attachEnterObserver(Busy, nullptr));
    EXPECT_FALSE(fsm.attachLeaveObserver(Busy, nullptr));
    EXPECT_FALSE(fsm.attachEnterObserver(9, &other));
    EXPECT_TRUE(fsm.attachEnterObserver(Busy, &recorder));  // twice: one entry
    EXPECT_EQ(fsm.findState(Busy)->enterObservers.size(), 1u);

    EXPECT_TRUE(fsm.detachEnterObserver(Busy, &other));  // never attached
    EXPECT_FALSE(fsm.detachLeaveObserver(9, &other));
    EXPECT_TRUE(fsm.detachEnterObserver(Busy, &recorder));
    EXPECT_TRUE(fsm.detachLeaveObserver(Idle, &recorder));
    fsm.action(Start);
    EXPECT_TRUE(recorder.notices.empty());
}

TEST(CFSMStandaloneTest, ActionWithoutAStateFindsNoTransition) {
    CFSM fsm("Empty");
    ASSERT_TRUE(fsm.addState(0, "Zero", nullptr, nullptr));
    EXPECT_EQ(fsm.action(1), kocore::ACTION_NO_TRANSITION);
    EXPECT_FALSE(fsm.queryAction(1));
    EXPECT_EQ(fsm.currentState(), -1);
    fsm.notifyEnter(3);  // no state, nothing to tell
}

TEST(FsmStateObserverTest, ReportsLeftStateAndEventOncePerChange) {
    TestFsm fsm;
    std::vector<std::pair<int, int>> changes;
    FsmStateObserver observer([&](int a, int b) { changes.emplace_back(a, b); });
    for (int s : {Idle, Busy, Done}) {
        fsm.attachEnterObserver(s, &observer);
        fsm.attachLeaveObserver(s, &observer);
    }
    fsm.reset1(Idle);  // entered before any leave: -1
    fsm.action(Start);
    fsm.action(Poll);  // self-loop: no change reported
    fsm.action(Finish);
    fsm.reset1(Busy);  // new state with the last event
    const std::vector<std::pair<int, int>> expected = {
        {Idle, -1}, {Idle, Start}, {Busy, Finish}, {Busy, Finish}};
    EXPECT_EQ(changes, expected);
    for (int s : {Idle, Busy, Done}) {
        fsm.detachEnterObserver(s, &observer);
        fsm.detachLeaveObserver(s, &observer);
    }
}

#ifndef NDEBUG
// An automaton made with a relay checks, in debug builds, that each event and
// forced change applies on that relay's thread.
TEST(CFSMRelayCheckTest, AnEventOffTheRelayStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kotest::ManualRelay relay;  // its thread is this one
    CFSM fsm("OnRelay", &relay);
    ASSERT_TRUE(fsm.addState(Idle, "Idle", {}, {}));
    ASSERT_TRUE(fsm.addState(Busy, "Busy", {}, {}));
    ASSERT_TRUE(fsm.addTransition(Idle, Busy, Start));
    ASSERT_TRUE(fsm.initFSM(Idle));
    EXPECT_DEATH(std::thread([&] { fsm.action(Start); }).join(), "applies on its relay only");
    EXPECT_DEATH(std::thread([&] { fsm.reset(Busy); }).join(), "applies on its relay only");
    EXPECT_EQ(fsm.action(Start), kocore::ACTION_DONE);
    EXPECT_TRUE(fsm.reset(Idle));
}
#endif

TEST(CFSMRelayCheckTest, IoContextRelayIsCurrentOnlyInsideItsWork) {
    boost::asio::io_context io;
    kocore::IoContextRelay relay(io);
    EXPECT_FALSE(relay.isCurrent());
    bool inside = false;
    relay.post([&] { inside = relay.isCurrent(); });
    io.run();
    EXPECT_TRUE(inside);
}

}  // namespace
