// ko::CallGate: lets one party end a callback for good and know that no call of
// it is still running anywhere else once that returns.
//
// Callers wrap each call in enter()/leave() (or a CallGate::Scope). close()
// refuses every later enter() and then waits until the calls running on other
// threads have left. Calls running on the closing thread itself (the callback
// closed its own gate, directly or by destroying what owns it) are not waited
// for, so closing from inside the call cannot deadlock. Two threads that each
// close, from inside a call, the gate of the other's running call do deadlock:
// no waiting scheme can avoid that, so callers must not destroy from a callback
// something whose callback may be running on another thread while that one
// destroys the first. Lock-free on the call path; safe from any thread.
#pragma once

#include <atomic>

namespace ko {

class CallGate {
public:
    CallGate() = default;
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    // Returns false once the gate is closed; otherwise the caller must leave() after its call.
    bool enter();
    void leave();
    // Refuses later calls, then waits for running calls of other threads to leave.
    void close();
    bool isClosed() const { return m_closed.load(); }

    // Enters on construction, leaves on destruction when entry succeeded.
    class Scope {
    public:
        explicit Scope(CallGate& gate) : m_gate(gate), m_entered(gate.enter()) {}
        ~Scope() {
            if (m_entered) m_gate.leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        bool entered() const { return m_entered; }

    private:
        CallGate& m_gate;
        bool m_entered;
    };

private:
    std::atomic<int> m_active{0};  // calls between enter() and leave(), on all threads
    std::atomic<bool> m_closed{false};
};

}  // namespace ko
