// Doubles for the login automata's tests: a relay the test pumps by hand on
// a manual clock, and a server manager that records what the automata ask of
// the link instead of opening one.
#pragma once

#include "IMNetManager/KoServerManager.h"
#include "platform/ManualClock.h"
#include "relay/IRelay.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kotest {

// Work runs only inside runPending/advance, on the test's thread, so every
// step of an automaton is observable between two calls. The relay's thread is
// the one that made it: a test that drives an automaton directly from there is
// on the relay, as its posted work is.
class ManualRelay final : public kocore::IRelay {
public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    ko::Clock& clock() override { return m_clock; }
    ko::ManualClock& manualClock() { return m_clock; }
    bool isCurrent() const override { return std::this_thread::get_id() == m_owner; }

    // Runs queued work, and the work it queues, until none is left.
    std::size_t runPending() {
        std::size_t ran = 0;
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty()) return ran;
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
            ++ran;
        }
    }
    // Runs the first queued item alone; false when none was queued.
    bool runOne() {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty()) return false;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
        return true;
    }
    // Moves the clock (due timers post their handlers), then runs everything.
    void advance(std::chrono::milliseconds delta) {
        runPending();
        m_clock.advance(delta);
        runPending();
    }
    std::size_t queued() const {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    ko::ManualClock m_clock;
    const std::thread::id m_owner = std::this_thread::get_id();
};

struct SentPacket {
    std::string text;
    kocore::_MessageDestinationType dest = kocore::MDT_IM_SERVER;
    long long logid = 0;
    std::string command() const { return text.substr(0, text.find(' ')); }
};

// Records the link requests; connect answers `connectResult`. Never opens a link.
class FakeServerManager final : public kocore::KoServerManager {
public:
    bool connectResult = true;
    int connects = 0;
    int disconnects = 0;
    std::vector<SentPacket> sent;
    std::vector<std::string> login2X;
    std::vector<std::string> publicAccountLogins;
    char seed[16] = {'s', 'e', 'e', 'd', '-', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '!'};

    bool connect() override {
        ++connects;
        return connectResult;
    }
    bool disconnect() override {
        ++disconnects;
        return true;
    }
    using kocore::KoServerManager::sendData;
    void sendData(const unsigned char* data, int len, kocore::_MessageDestinationType dest,
                  long long logid) override {
        sent.push_back(
            {std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len)), dest, logid});
    }
    void getKeySeed(char* out) override { std::copy(seed, seed + 16, out); }
    void login_to_x(const char* data, int len) override {
        login2X.emplace_back(data, static_cast<std::size_t>(len));
    }
    void login_to_public_account(const char* cookie, int len, long long) override {
        publicAccountLogins.emplace_back(cookie, static_cast<std::size_t>(len));
    }

    // The packets sent whose first word is `command`.
    std::vector<SentPacket> sentCommands(const std::string& command) const {
        std::vector<SentPacket> out;
        for (const SentPacket& p : sent)
            if (p.command() == command) out.push_back(p);
        return out;
    }
};

inline const std::string kTestSessionId = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

// The server's answer to a verify command with sequence `seq`.
inline std::string verifyAnswerText(int seq, int code, const std::string& vcode) {
    return "security 3.0 A " + std::to_string(seq) + "\r\nmethod:verify\r\ncode:" + std::to_string(code) +
           "\r\ntype:1\r\nlid_type:7\r\n\r\n<verify v_code=\"" + vcode +
           "\" v_url=\"https://v.example/img\" v_time=\"t1\" v_period=\"60\"/>";
}

// The server's answer to a login command with sequence `seq`.
inline std::string loginAnswerText(int seq, int code, const std::string& sessionId = kTestSessionId,
                                   const std::string& serverTime = "1000") {
    return "login 7.0 A " + std::to_string(seq) + "\r\nmethod:login\r\ncode:" + std::to_string(code) +
           "\r\n\r\n<login imid=\"42\" server_time=\"" + serverTime + "\" sessionid=\"" + sessionId +
           "\" kouss=\"KS-secret\" ztuss=\"ZT-answer\" account=\"alice@corp\"/>";
}

// The sequence number in the first line of a request text ("<cmd> <ver> R <seq>").
inline int sequenceOf(const std::string& request) {
    const auto lineEnd = request.find('\n');
    const auto blank = request.rfind(' ', lineEnd);
    return std::stoi(request.substr(blank + 1, lineEnd - blank - 1));
}

}  // namespace kotest
