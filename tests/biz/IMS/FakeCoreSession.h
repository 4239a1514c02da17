// kotest::FakeCoreSession and kotest::FakeKOIMSCore: the IM core as the IM
// client's unit tests see it. The session records what the client posts and
// how it logged in; the test makes the core call back (packets, login
// answers, state changes, public-account answers) and every call back runs on
// the fake's own thread, as the real core's do. waitIdle() waits until every
// call back asked for so far has returned.
#pragma once

#include "Biz/IMS/KOIMSCore.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kotest {

class FakeCoreSession final : public kocore::IKoCoreSession {
public:
    struct Posted {
        std::string bytes;
        kocore::_MessageDestinationType destination;
    };
    // What login() was given, copied.
    struct LoginCopy {
        std::map<std::string, std::optional<std::string>> fields;
        bool hasVerifyCode = false;
    };

    FakeCoreSession() : m_worker(std::make_shared<Worker>()) {
        m_thread = std::thread([worker = m_worker] { worker->run(); });
    }
    // The last reference may go on the fake's own thread (a call back that
    // held the client, which held this session): the thread then finishes its
    // job and ends by itself, never touching the session again.
    ~FakeCoreSession() {
        {
            std::lock_guard lock(m_worker->lock);
            m_worker->stop = true;
            m_worker->jobs.clear();
        }
        m_worker->changed.notify_all();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    // ---- what the test makes the core do (on the fake's thread)
    void deliver(std::string bytes) {
        post([this, bytes = std::move(bytes)] {
            if (auto* events = m_events.load())
                events->notify(bytes.data(), static_cast<int>(bytes.size()), 0);
        });
    }
    void answerLogin(kocore::_LoginState_T state, unsigned int err, const kocore::_LoginResult_T* result) {
        post([this, state, err, result] {
            if (auto* login = m_loginCallback.load()) login->notify(state, err, result);
        });
    }
    void reportState(kocore::_LoginState_T state, unsigned int err, const kocore::_LoginResult_T* result) {
        post([this, state, err, result] {
            if (auto* states = m_states.load()) states->notify(state, err, result);
        });
    }
    void reportError(unsigned int code) {
        post([this, code] {
            if (auto* events = m_events.load()) events->onError(code, 0, nullptr, 0);
        });
    }
    void runOnCoreThread(std::function<void()> block) { post(std::move(block)); }
    void waitIdle() {
        std::unique_lock lock(m_worker->lock);
        m_worker->changed.wait(lock, [this] { return m_worker->jobs.empty() && !m_worker->running; });
    }

    // ---- what the test reads
    std::vector<Posted> posted() const {
        std::lock_guard lock(m_lock);
        return m_posted;
    }
    std::vector<kocore::_NetworkChange_T> networkChanges() const {
        std::lock_guard lock(m_lock);
        return m_networkChanges;
    }
    std::optional<LoginCopy> lastLogin() const {
        std::lock_guard lock(m_lock);
        return m_login;
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    kocore::IEvtCallback* events() const { return m_events.load(); }
    kocore::ILoginCallback* states() const { return m_states.load(); }

    std::atomic<bool> refusePosts{false};
    std::atomic<bool> deinitialised{false};
    std::string connectionStat;
    std::string lastSuccessConnectInfo;

    // ---- IKoCoreSession
    bool initSession() override { return note("initSession"), true; }
    bool deinitSession() override {
        note("deinitSession");
        deinitialised = true;
        return true;
    }
    void set_state_callback(kocore::ILoginCallback* callback) override { m_states = callback; }
    void set_notify_callback(kocore::IEvtCallback* callback) override { m_events = callback; }
    uint32_t seq() override { return ++m_seq; }
    long long next_logid() override { return 0; }
    int clearIpCache() override { return note("clearIpCache"), 0; }
    int relocate_ip(const char* json) override { return note(std::string("relocate_ip:") + json), 0; }
    bool login(const kocore::_LoginInfo_T* info, kocore::ILoginCallback* callback) override {
        std::lock_guard lock(m_lock);
        m_loginCallback = callback;
        LoginCopy copy;
        const auto put = [&copy](const char* name, const char* value) {
            copy.fields[name] = value ? std::optional<std::string>(value) : std::nullopt;
        };
        put("account", info->account);
        put("password", info->password);
        put("newUserName", info->newUserName);
        put("appid", info->appid);
        put("device", info->device);
        put("backup_ip", info->backup_ip);
        put("bind_device_id", info->bind_device_id);
        copy.hasVerifyCode = info->v_code != nullptr;
        if (info->v_code) {
            put("v_url", info->v_code->v_url);
            put("v_time", info->v_code->v_time);
            put("v_period", info->v_code->v_period);
            put("v_code", info->v_code->v_code);
        }
        if (const auto* ext = info->ext) {
            put("lidtype", ext->lidtype);
            put("ztuss", ext->ztuss);
            put("ptoken", ext->ptoken);
            put("stoken", ext->stoken);
            put("type", ext->type);
            put("is_dpass", ext->is_dpass);
            put("uid", ext->uid);
            put("ko_token", ext->ko_token);
            put("kouss", ext->kouss);
            put("device_id", ext->device_id);
            put("device_id_type", ext->device_id_type);
            put("pc_code", ext->pc_code);
            put("is_real_name", ext->is_real_name);
        }
        m_login = std::move(copy);
        m_calls.push_back("login");
        return true;
    }
    bool logout() override { return note("logout"), true; }
    bool cancelLogin() override { return true; }
    bool goOffline() override { return true; }
    bool postMessage(const kocore::_DirectMessage_T* message, long long logid) override {
        return postMessageWithType(message, kocore::MDT_IM_SERVER, logid);
    }
    bool postMessageWithType(const kocore::_DirectMessage_T* message, kocore::_MessageDestinationType type,
                             long long) override {
        if (refusePosts || deinitialised) return false;
        std::lock_guard lock(m_lock);
        m_posted.push_back({std::string(message->data, static_cast<std::size_t>(message->length)), type});
        return true;
    }
    bool postBatchMessage(const char*, int, long long) override { return false; }
    bool loginToPublicAccount(const char* cookie, int len, long long) override {
        return note("loginToPublicAccount:" + std::string(cookie, static_cast<std::size_t>(len))), true;
    }
    bool login2X(const char*, int) override { return false; }
    void networkChanged(kocore::_NetworkChange_T change) override {
        std::lock_guard lock(m_lock);
        m_networkChanges.push_back(change);
    }
    void sendKeepAlive() override { note("sendKeepAlive"); }
    void quickTestAlive(int) override {}
    void dnsLookup(const char*, int, int) override {}
    void setIpV6Enable(bool) override {}
    void dumpSelf() override {}
    void forcesendfail() override {}
    // Writes the text reversed, or fails for "fail".
    int encryptData(const char* in, int len, kocore::_MessageDestinationType, char* out, int capacity,
                    int) override {
        const std::string text(in, static_cast<std::size_t>(len));
        if (text == "fail" || len > capacity) return -1;
        for (int i = 0; i < len; ++i) out[i] = in[len - 1 - i];
        return len;
    }
    int decryptData(const char*, int, kocore::_MessageDestinationType, char*, int, int) override {
        return -1;
    }
    const char* get_connection_stat() override { return connectionStat.c_str(); }
    const char* get_LastSuccessConnectInfo() override { return lastSuccessConnectInfo.c_str(); }
    const char* get_ips_stat() override { return nullptr; }
    bool set_retrylogin_interval(const char* json, unsigned int maxDelayMs) override {
        return note("set_retrylogin_interval:" + std::string(json) + ":" + std::to_string(maxDelayMs)), true;
    }

private:
    void note(std::string call) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_worker->lock);
            if (m_worker->stop) return;
            m_worker->jobs.push_back(std::move(job));
        }
        m_worker->changed.notify_all();
    }

    // The fake's thread and its queue of call backs, shared with the thread so
    // that it may outlive the session.
    struct Worker {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool running = false;
        bool stop = false;

        void run() {
            std::unique_lock guard(lock);
            for (;;) {
                changed.wait(guard, [this] { return stop || !jobs.empty(); });
                if (stop || jobs.empty()) return;
                auto job = std::move(jobs.front());
                jobs.pop_front();
                running = true;
                guard.unlock();
                job();
                job = nullptr;
                guard.lock();
                running = false;
                changed.notify_all();
            }
        }
    };

    mutable std::mutex m_lock;  // guards what the test reads
    std::shared_ptr<Worker> m_worker;
    std::atomic<kocore::IEvtCallback*> m_events{nullptr};
    std::atomic<kocore::ILoginCallback*> m_states{nullptr};
    std::atomic<kocore::ILoginCallback*> m_loginCallback{nullptr};
    std::atomic<uint32_t> m_seq{0};
    std::vector<Posted> m_posted;
    std::vector<kocore::_NetworkChange_T> m_networkChanges;
    std::optional<LoginCopy> m_login;
    std::vector<std::string> m_calls;
    std::thread m_thread;
};

// The environment around one FakeCoreSession, which outlives the client.
class FakeKOIMSCore final : public ko::IKOIMSCore {
public:
    explicit FakeKOIMSCore(std::shared_ptr<FakeCoreSession> session) : m_session(std::move(session)) {}
    void initEnv() override { note("initEnv"); }
    void enableLog(int enable) override { note("enableLog:" + std::to_string(enable)); }
    void changeLogLevel(int level) override { note("changeLogLevel:" + std::to_string(level)); }
    void setLogCallback(kocore::ILogCallback* callback) override {
        note(callback ? "setLogCallback" : "setLogCallback:null");
    }
    kocore::IKoCoreSession* createSession(const std::string& config) override {
        note("createSession:" + config);
        return m_session.get();
    }
    void destroySession(kocore::IKoCoreSession*) override { note("destroySession"); }
    void deinitEnv() override { note("deinitEnv"); }
    void setNetDetectCallback(kocore::IKoCoreNetDetectCallback* callback) override {
        m_netDetect = callback;
        note(callback ? "setNetDetectCallback" : "setNetDetectCallback:null");
    }
    void netDetect(const std::string& command) override { note("netDetect:" + command); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    kocore::IKoCoreNetDetectCallback* netDetectCallback() const { return m_netDetect; }

private:
    void note(std::string call) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    std::shared_ptr<FakeCoreSession> m_session;
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::atomic<kocore::IKoCoreNetDetectCallback*> m_netDetect{nullptr};
};

}  // namespace kotest
