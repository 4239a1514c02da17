// The core as the application holds it, for end-to-end tests of logins whose
// link fails: the dispatcher with the real server manager and socket link,
// pointed at one loopback port, its waits shortened, and the application's
// two login callbacks recording what reaches them.
#pragma once

#include "dispatcher/Dispatcher.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "support/Waiters.h"
#include "transport/KoCoreConfig.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kotest {

// A race "second" of 20 ms ends a silent handshake after about 100 ms, and
// retries come after about 20 ms.
class FailingLinkCore {
public:
    explicit FailingLinkCore(int port) {
        kocore::LoginTimings timings;
        timings.retrySecond = std::chrono::milliseconds(20);
        timings.linkSecond = std::chrono::milliseconds(20);
        timings.raceSecond = std::chrono::milliseconds(20);
        config = R"({"host": {"host_port": [")" + std::to_string(port) +
                 R"("], "host_name_static": ["127.0.0.1"]}})";
        dispatcher = std::make_shared<kocore::Dispatcher>(timings);
    }
    FailingLinkCore(const FailingLinkCore&) = delete;
    FailingLinkCore& operator=(const FailingLinkCore&) = delete;
    ~FailingLinkCore() {
        dispatcher->set_state_callback(nullptr);
        dispatcher->deinit();
        dispatcher.reset();
    }

    // Loads the settings and starts the core; false when a step failed.
    bool start() {
        if (!kocore::KoCoreConfig::instance()->load(config)) return false;
        if (!kocore::KoCoreConfig::instance()->set_retrylogin_interval("1", 5)) return false;
        kocore::DataCenter::instance()->setCacheHostName("");
        kocore::DataCenter::extension().update([](kocore::LoginAckExtension& e) { e.ClearSession(); });
        if (!dispatcher->init()) return false;
        dispatcher->set_state_callback(&stateCallback);
        return true;
    }

    bool login(const char* account, const char* password, bool automatic) {
        kocore::_LoginInfo_T info;
        info.account = account;
        info.password = password;
        info.auto_login = automatic ? 1 : 0;
        return dispatcher->login(&info, &loginCallback);
    }

    // Every report either callback got, as "STATE:code", in arrival order per callback.
    static std::vector<std::string> briefs(const RecordingLoginCallback& callback) {
        std::vector<std::string> out;
        for (const LoginStateRecord& r : callback.states.all()) out.push_back(brief(r));
        return out;
    }
    // Both callbacks' reports, for failure messages.
    std::string history() const {
        std::string text = "login callback:";
        for (const std::string& r : briefs(loginCallback)) text += " " + r;
        text += "; state callback:";
        for (const std::string& r : briefs(stateCallback)) text += " " + r;
        return text;
    }
    // Waits until the callback got at least n reports of this brief form.
    static bool sawTimes(const RecordingLoginCallback& callback, const std::string& what, std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + kGenerousTimeout;
        do {
            std::size_t seen = 0;
            for (const std::string& r : briefs(callback)) seen += r == what;
            if (seen >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    std::string config;
    std::shared_ptr<kocore::Dispatcher> dispatcher;
    // The destructor ends the dispatcher before these go.
    RecordingLoginCallback stateCallback;
    RecordingLoginCallback loginCallback;
};

}  // namespace kotest
