// kotest fakes around the server session manager: the neighbouring
// subsystems (recording every call), the saved accounts, and event handlers
// with their own word tables that count calls and concurrency. Safe from any
// thread.
#pragma once

#include "Biz/DB/ZTDatabaseUpdater.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Facade/BaseManager.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Session/KoServerManager.h"
#include "Biz/interfaces/IKoBMAppUserManager.h"
#include "Biz/interfaces/IKoServerSessionNeighbours.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/OperationQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kotest {

// Handles the words in `words`; records each call; throws for `throwOn`;
// holds each call for `holdFor` so that concurrency can be observed.
class FakeServerEventHandler : public virtual ko::IKoServerEventHandler {
public:
    explicit FakeServerEventHandler(std::set<std::string, std::less<>> words = {})
        : words(std::move(words)) {}

    bool handlesServerEvent(std::string_view function) const override { return words.count(function) > 0; }
    void handleServerEvent(std::string_view function, const std::any&) override {
        const int now = ++m_running;
        int seen = m_maxRunning.load();
        while (now > seen && !m_maxRunning.compare_exchange_weak(seen, now)) {
        }
        if (holdFor.count() > 0) std::this_thread::sleep_for(holdFor);
        --m_running;
        {
            std::lock_guard lock(m_lock);
            m_calls.emplace_back(function);
        }
        m_changed.notify_all();
        if (function == throwOn) throw std::runtime_error("handler failed");
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= count; });
    }
    int maxRunning() const { return m_maxRunning.load(); }

    std::set<std::string, std::less<>> words;
    std::string throwOn;
    std::chrono::milliseconds holdFor{0};

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::atomic<int> m_running{0};
    std::atomic<int> m_maxRunning{0};
};

// A registry manager that handles server events (PersonManager, UserManager, ...).
class FakeEventManager : public ko::BaseManager, public FakeServerEventHandler {
public:
    FakeEventManager(const std::shared_ptr<ko::BizFacadeImp>& imp, std::string name,
                     std::set<std::string, std::less<>> words)
        : BaseManager(imp, std::move(name)), FakeServerEventHandler(std::move(words)) {}
};

class FakeSessionMessageService : public ko::IKoBMSessionMessageService, public FakeServerEventHandler {
public:
    FakeSessionMessageService() : FakeServerEventHandler({"msg_notify"}) {}
    bool isSameSystem(const std::shared_ptr<ko::IKoBMMessage>&) override { return false; }
    void receivedMessage(const std::shared_ptr<ko::IKoBMMessage>&, const std::string&,
                         std::function<void(const ko::Error&)> callback) override {
        if (callback) callback(ko::Error());
    }
    void addMessageListener(const std::string& listenerClass) override { listeners.push_back(listenerClass); }
    void logout() override { ++logouts; }
    std::vector<std::string> listeners;
    std::atomic<int> logouts{0};
};

class FakeMultiClientConsole : public ko::IKoBMMultiClientConsoleService, public FakeServerEventHandler {
public:
    FakeMultiClientConsole() : FakeServerEventHandler({"device_notify", "set_data_notify"}) {}
    void refreshOnlineDeviceList(DeviceListResult result) override {
        if (result) result(nlohmann::ordered_json::array(), ko::Error());
    }
    nlohmann::ordered_json getOnlineDeviceList() override { return nlohmann::ordered_json::array(); }
};

class FakeResourceConsole : public ko::IKoBMResourceConsoleService {};

class FakeServerSessionNeighbours : public ko::IKoServerSessionNeighbours {
public:
    std::shared_ptr<ko::IKoBMSessionMessageService> makeMessageService(
        const std::shared_ptr<ko::BizFacadeImp>&) override {
        record("makeMessageService");
        auto service = std::make_shared<FakeSessionMessageService>();
        std::lock_guard lock(m_lock);
        messageServices.push_back(service);
        return service;
    }
    std::shared_ptr<ko::IKoBMResourceConsoleService> makeResourceConsole(
        const std::shared_ptr<ko::BizFacadeImp>&) override {
        record("makeResourceConsole");
        return std::make_shared<FakeResourceConsole>();
    }
    std::shared_ptr<ko::IKoBMMultiClientConsoleService> makeMultiClientConsole(
        const std::shared_ptr<ko::BizFacadeImp>&) override {
        record("makeMultiClientConsole");
        auto console = std::make_shared<FakeMultiClientConsole>();
        std::lock_guard lock(m_lock);
        consoles.push_back(console);
        return console;
    }
    void getCurrentUser(const std::shared_ptr<ko::KoBMContext>&, CurrentUserResult) override {
        record("getCurrentUser");
    }
    void refreshCurrentUserStaffInfo(const std::shared_ptr<ko::KoBMContext>&, std::int64_t userId,
                                     const std::string& lastQtid, const std::string& deviceMd5,
                                     std::function<void(const ko::Error&)> result) override {
        record("refreshCurrentUserStaffInfo:" + std::to_string(userId) + ":" + lastQtid + ":" + deviceMd5);
        if (result) result(ko::Error());
    }
    void setupCloudNodeDatabase() override { record("setupCloudNodeDatabase"); }
    bool deleteExpirationStaffs(ko::Error* error) override {
        record("deleteExpirationStaffs");
        if (staffDeletionFails && error) *error = ko::Error("StaffManager", 1, "store failed");
        return !staffDeletionFails;
    }
    void clearAllUploadImageQueue(const std::shared_ptr<ko::KoBMContext>&) override {
        record("clearAllUploadImageQueue");
    }
    std::optional<std::string> deviceUUID(const std::shared_ptr<ko::KoBMContext>&,
                                          std::int64_t userId) override {
        std::lock_guard lock(m_lock);
        const auto it = uuids.find(userId);
        if (it == uuids.end()) return std::nullopt;
        return it->second;
    }
    void setDeviceUUID(const std::shared_ptr<ko::KoBMContext>&, std::int64_t userId,
                       const std::string& value) override {
        record("setDeviceUUID");
        std::lock_guard lock(m_lock);
        uuids[userId] = value;
    }
    void refreshKoDNSWithFailedBizType(const std::string& bizType) override {
        record("refreshKoDNSWithFailedBizType:" + bizType);
    }
    std::optional<std::string> getManualConfigs() override { return manualConfig; }
    void checkClearIpCache(bool force) override {
        record(std::string("checkClearIpCache:") + (force ? "1" : "0"));
    }
    void koLogin() override { record("koLogin"); }
    void koException(const std::string& alarm) override { record("koException:" + alarm); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::size_t count(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : calls()) n += c == call;
        return n;
    }
    std::shared_ptr<FakeMultiClientConsole> console(std::size_t index) const {
        std::lock_guard lock(m_lock);
        return index < consoles.size() ? consoles[index] : nullptr;
    }

    std::optional<std::string> manualConfig;
    bool staffDeletionFails = false;
    std::map<std::int64_t, std::string> uuids;
    std::vector<std::shared_ptr<FakeSessionMessageService>> messageServices;
    std::vector<std::shared_ptr<FakeMultiClientConsole>> consoles;

private:
    void record(std::string call) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

class FakeAppUserManager : public ko::IKoBMAppUserManager {
public:
    bool bClearpassWord() const override { return clearPasswords; }
    std::shared_ptr<ko::KoBMAppUser> getAppUserByUid(std::int64_t uid) override {
        std::lock_guard lock(m_lock);
        const auto it = users.find(uid);
        return it == users.end() ? nullptr : std::make_shared<ko::KoBMAppUser>(it->second);
    }
    std::shared_ptr<ko::KoBMAppUser> getLastAppUser() override {
        std::lock_guard lock(m_lock);
        return last == 0 || !users.count(last) ? nullptr : std::make_shared<ko::KoBMAppUser>(users[last]);
    }
    void setAppUser(const ko::KoBMAppUser& user) override {
        std::lock_guard lock(m_lock);
        users[user.userId] = user;
        last = user.userId;
    }
    void clearPassword(const ko::KoBMAppUser& user) override {
        std::lock_guard lock(m_lock);
        users[user.userId].passWord.clear();
        ++passwordsCleared;
    }
    ko::KoBMAppUser user(std::int64_t uid) {
        std::lock_guard lock(m_lock);
        return users[uid];
    }

    std::map<std::int64_t, ko::KoBMAppUser> users;
    std::int64_t last = 0;
    int passwordsCleared = 0;
    bool clearPasswords = false;

private:
    std::mutex m_lock;
};

// The parts of a test's session manager: the given client and fakes.
inline ko::KoServerManager::Parts fakeServerManagerParts(
    std::shared_ptr<ko::KOIMSClient> client, std::shared_ptr<FakeServerSessionNeighbours> neighbours,
    std::shared_ptr<FakeAppUserManager> appUsers, std::shared_ptr<ko::IStatisticManager> statistics) {
    ko::KoServerManager::Parts parts;
    parts.client = std::move(client);
    parts.neighbours = std::move(neighbours);
    parts.appUsers = std::move(appUsers);
    parts.statistics = std::move(statistics);
    return parts;
}

// Ends a test's session manager: logs out, lets queued events finish, closes
// the user's database and waits (5 s at most) until the manager is gone, so
// that it never outlives the centre and listeners of the test. True when gone.
inline bool endServerManager(const std::shared_ptr<ko::BizFacadeImp>& imp,
                             std::shared_ptr<ko::KoServerManager>& manager) {
    if (!manager) return true;
    manager->logout();
    manager->eventQueue()->waitUntilAllOperationsAreFinished();
    if (const auto updater = manager->dbUpdater())
        if (updater->databasePool()) updater->databasePool()->destroy();
    manager->onUserCurrentConnectStatusChange()->removeAllListener();
    std::weak_ptr<ko::KoServerManager> weak = manager;
    imp->setManager("KoServerManager", nullptr);
    manager.reset();
    for (int i = 0; i < 5000 && !weak.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return weak.expired();
}

}  // namespace kotest
