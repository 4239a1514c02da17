// Fakes of the business subsystems not built yet, for registry-level tests:
// characters and the signed-in user, a message service that records what it is
// handed, managers registered under the real class names (server session,
// person, group chat, public account, conversation) with scripted answers,
// an entrance console, and a journal that records every session hook any
// manager of a registry receives.
#pragma once

#include "Biz/Facade/BaseManager.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Root/ManagerClassTable.h"
#include "Biz/Root/PendingManagers.h"
#include "Biz/interfaces/IConversationManager.h"
#include "Biz/interfaces/IKoBMEntranceConsole.h"
#include "Biz/interfaces/IKoBMMessageService.h"
#include "Biz/interfaces/IKoChatManager.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IPersonManager.h"
#include "Biz/interfaces/IPublicAccountManager.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kotest {

class FakeCharacter : public ko::IKoBMUser {
public:
    FakeCharacter(std::int64_t uid, std::int32_t type, std::string displayName = {})
        : m_uid(uid), m_type(type), m_displayName(std::move(displayName)) {}

    std::int64_t uid() const override { return m_uid; }
    std::int32_t type() const override { return m_type; }
    std::string displayName() const override { return m_displayName; }
    std::optional<std::string> userName() const override { return m_userName; }
    std::string groupDisplayName(std::int64_t groupId, const std::string&) const override {
        const auto it = m_groupNames.find(groupId);
        return it == m_groupNames.end() ? m_displayName : it->second;
    }
    bool isOnLine() const override { return m_online; }
    std::uint32_t visible_ip() const override { return m_visibleIp; }

    std::optional<std::string> m_userName;
    std::uint32_t m_visibleIp = 0;
    std::map<std::int64_t, std::string> m_groupNames;
    bool m_online = false;

private:
    std::int64_t m_uid;
    std::int32_t m_type;
    std::string m_displayName;
};

inline std::shared_ptr<FakeCharacter> character(std::int64_t uid, std::int32_t type, std::string name = {}) {
    return std::make_shared<FakeCharacter>(uid, type, std::move(name));
}

class FakeSysMessage : public ko::IKoBMSysMessage {
public:
    explicit FakeSysMessage(std::uint64_t baseMsgId) : m_baseMsgId(baseMsgId) {}
    std::int32_t chatType() const override { return 1; }
    std::shared_ptr<ko::IKoBMBaseCharacter> addresser() const override { return nullptr; }
    std::shared_ptr<ko::IKoBMBaseCharacter> addressee() const override { return nullptr; }
    std::string senderName() const override { return {}; }
    std::uint64_t s_basemsgid() const override { return m_baseMsgId; }

private:
    std::uint64_t m_baseMsgId;
};

class FakeMessageService : public ko::IKoBMMessageService {
public:
    bool isSameSystem(const std::shared_ptr<ko::IKoBMMessage>&) override { return m_storeHoldsIt; }
    void receivedMessage(const std::shared_ptr<ko::IKoBMMessage>& message, const std::string& source,
                         std::function<void(const ko::Error&)> callback) override {
        {
            std::lock_guard lock(m_lock);
            m_received.push_back({message, source});
        }
        callback(m_answer);
    }
    std::vector<std::pair<std::shared_ptr<ko::IKoBMMessage>, std::string>> received() const {
        std::lock_guard lock(m_lock);
        return m_received;
    }

    // A new chat object bound to the character on every call.
    struct BoundChat : ko::IKoBMChatContext, ko::IKoBMChat {
        std::shared_ptr<ko::IKoBMBaseCharacter> character;
        std::shared_ptr<ko::IKoBMBaseCharacter> chatCharacter() const override { return character; }
    };
    std::shared_ptr<ko::IKoBMChatContext> getChatContextByCharacter(
        const std::shared_ptr<ko::IKoBMBaseCharacter>& character) override {
        auto chat = std::make_shared<BoundChat>();
        chat->character = character;
        return chat;
    }
    std::shared_ptr<ko::IKoBMChat> getChatByCharacter(
        const std::shared_ptr<ko::IKoBMBaseCharacter>& character) override {
        auto chat = std::make_shared<BoundChat>();
        chat->character = character;
        return chat;
    }

    bool m_storeHoldsIt = false;
    ko::Error m_answer;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::shared_ptr<ko::IKoBMMessage>, std::string>> m_received;
};

// Records every session hook of every manager made through hookJournalTable().
class HookJournal {
public:
    void record(const std::string& entry) {
        std::lock_guard lock(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(m_lock);
        return m_entries;
    }
    // Entries that begin with `hook` + ":", in order, as the class names alone.
    std::vector<std::string> managersThatGot(const std::string& hook) const {
        std::vector<std::string> names;
        for (const auto& entry : entries())
            if (entry.rfind(hook + ":", 0) == 0) names.push_back(entry.substr(hook.size() + 1));
        return names;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_entries;
};

// A manager that writes "<hook>:<ClassName>" into a journal for every hook,
// and "created:<ClassName>" when made.
class JournalManager : public ko::BaseManager {
public:
    JournalManager(const std::shared_ptr<ko::BizFacadeImp>& imp, std::string name,
                   std::shared_ptr<HookJournal> journal)
        : BaseManager(imp, std::move(name)), m_journal(std::move(journal)) {
        m_journal->record("created:" + className());
    }
    void loadLocalData() override { m_journal->record("loadLocalData:" + className()); }
    void loadSession() override { m_journal->record("loadSession:" + className()); }
    void loadDelaySession() override { m_journal->record("loadDelaySession:" + className()); }
    void clearSession() override { m_journal->record("clearSession:" + className()); }
    void saveToDB() override { m_journal->record("saveToDB:" + className()); }

private:
    std::shared_ptr<HookJournal> m_journal;
};

// The login manager keeps its own class (other parts reach it typed), and records like the others.
class JournalLoginManager : public ko::LoginManager {
public:
    JournalLoginManager(const std::shared_ptr<ko::BizFacadeImp>& imp, std::shared_ptr<HookJournal> journal)
        : LoginManager(imp), m_journal(std::move(journal)) {
        m_journal->record("created:LoginManager");
    }
    void loadLocalData() override { m_journal->record("loadLocalData:LoginManager"); }
    void loadSession() override { m_journal->record("loadSession:LoginManager"); }
    void loadDelaySession() override { m_journal->record("loadDelaySession:LoginManager"); }
    void clearSession() override { m_journal->record("clearSession:LoginManager"); }
    void saveToDB() override { m_journal->record("saveToDB:LoginManager"); }

private:
    std::shared_ptr<HookJournal> m_journal;
};

// The server session manager as the framework sees it: a user, a context, a
// message service, the system character, and a count of database clean-ups.
class FakeKoServerManager : public JournalManager, public ko::IKoServerManager {
public:
    FakeKoServerManager(const std::shared_ptr<ko::BizFacadeImp>& imp, std::shared_ptr<HookJournal> journal)
        : JournalManager(imp, "KoServerManager", journal), m_journalRef(std::move(journal)) {}

    std::shared_ptr<ko::IKoBMUser> loginUser() const override { return m_user; }
    std::shared_ptr<ko::KOIMServer> koIMSServer() const override { return m_koServer; }
    std::shared_ptr<ko::IKoBMMessageService> messageService() const override { return m_messageService; }
    std::shared_ptr<ko::KoBMContext> loginUserContext() const override { return m_context; }
    std::shared_ptr<ko::IKoBMBaseCharacter> system() const override { return m_system; }
    void cleanUpDb() override { m_journalRef->record("cleanUpDb:KoServerManager"); }
    int getInnerNetworkStatus() const override { return m_innerNetworkStatus; }
    bool isNetworkAvailable() const override { return m_networkAvailable; }
    bool isInSleepMode() const override { return m_inSleepMode; }

    std::shared_ptr<FakeCharacter> m_user;
    std::shared_ptr<ko::KOIMServer> m_koServer;
    std::shared_ptr<FakeMessageService> m_messageService;
    std::shared_ptr<ko::KoBMContext> m_context;
    std::shared_ptr<FakeCharacter> m_system = character(10000, 1, "System");
    int m_innerNetworkStatus = 0;
    std::atomic<bool> m_networkAvailable{true};
    std::atomic<bool> m_inSleepMode{false};

private:
    std::shared_ptr<HookJournal> m_journalRef;
};

// Person, group-chat, public-account and conversation managers answering from maps.
class FakePersonManager : public JournalManager, public ko::IPersonManager {
public:
    using JournalManager::JournalManager;
    std::shared_ptr<ko::IKoBMBaseCharacter> getCachedPersonById(std::int64_t uid) override {
        return find(m_cached, uid);
    }
    std::shared_ptr<ko::IKoBMBaseCharacter> getMessagePersonById(std::int64_t uid) override {
        if (m_robots.count(uid)) return nullptr;
        return character(uid, 3, "message person");
    }
    std::shared_ptr<ko::IKoBMBaseCharacter> getPersonById(std::int64_t uid) override {
        if (m_throwOn == uid) throw std::runtime_error("person store failed");
        return character(uid, 3, "person");
    }
    static std::shared_ptr<ko::IKoBMBaseCharacter> find(
        const std::map<std::int64_t, std::shared_ptr<FakeCharacter>>& map, std::int64_t uid) {
        const auto it = map.find(uid);
        return it == map.end() ? nullptr : it->second;
    }
    std::map<std::int64_t, std::shared_ptr<FakeCharacter>> m_cached;
    void notifyPortraitUpdate(std::int64_t uid) override { m_portraitUpdates.push_back(uid); }
    std::map<std::int64_t, bool> m_robots;
    std::int64_t m_throwOn = 0;
    std::vector<std::int64_t> m_portraitUpdates;
};

class FakeKoChatManager : public JournalManager, public ko::IKoChatManager {
public:
    using JournalManager::JournalManager;
    std::shared_ptr<ko::IKoBMBaseCharacter> getCachedGroupById(std::int64_t id) override {
        return FakePersonManager::find(m_cached, id);
    }
    std::shared_ptr<ko::IKoBMBaseCharacter> getGroupById(std::int64_t id) override {
        return id == 0 ? nullptr : character(id, 4, "group");
    }
    void clearPublicAndGroupIdLoadedMark() override { ++m_marksCleared; }
    void notifyPortraitUpdate(std::int64_t id) override { m_portraitUpdates.push_back(id); }
    std::vector<std::int64_t> m_portraitUpdates;
    std::map<std::int64_t, std::shared_ptr<FakeCharacter>> m_cached;
    std::atomic<int> m_marksCleared{0};
};

// Answers getPubById from `m_accounts` at once, or never when `m_silent`.
class FakePublicAccountManager : public JournalManager, public ko::IPublicAccountManager {
public:
    using JournalManager::JournalManager;
    std::shared_ptr<ko::IKoBMBaseCharacter> getCachedPubById(std::int64_t id) override {
        return FakePersonManager::find(m_accounts, id);
    }
    void getPubById(std::int64_t id, PubCallback callback) override {
        if (m_silent) {
            m_pending = std::move(callback);
            ++m_requests;  // after the callback is stored: a thread that sees the count may call it
            return;
        }
        ++m_requests;
        auto account = FakePersonManager::find(m_accounts, id);
        callback(account, account ? ko::Error{} : ko::Error("Lost Robot", -1));
    }
    void notifyPortraitUpdate(std::int64_t id) override { m_portraitUpdates.push_back(id); }
    std::vector<std::int64_t> m_portraitUpdates;
    std::map<std::int64_t, std::shared_ptr<FakeCharacter>> m_accounts;
    bool m_silent = false;
    PubCallback m_pending;
    std::atomic<int> m_requests{0};
};

class FakeConversationManager : public JournalManager, public ko::IConversationManager {
public:
    using JournalManager::JournalManager;
    // The group assistant's conversation: its last-read id and delete flag.
    struct Conversation : ko::IKoBMConversation {
        std::uint64_t lastRead = 0;
        bool deleteFlag = false;
        void setLastRead_s_basemsgid(std::uint64_t value) override { lastRead = value; }
        void setDeleteFlag(bool value) override { deleteFlag = value; }
    };
    std::shared_ptr<ko::IKoBMBaseCharacter> getMessageBoxNotifyCharacter() override { return m_messageBox; }
    std::shared_ptr<ko::IKoBMConversation> getGroupAssistantConversation() override {
        return m_groupAssistant;
    }
    std::shared_ptr<FakeCharacter> m_messageBox = character(9, 6, "Message box");
    std::shared_ptr<Conversation> m_groupAssistant;
};

class FakeEntranceConsole : public ko::IKoBMEntranceConsole {
public:
    std::shared_ptr<ko::RuntimeContext> runtimeContext() const override { return m_runtimeContext; }
    std::optional<std::int64_t> lastLoginUserId() const override { return m_lastLoginUserId; }
    std::shared_ptr<ko::RuntimeContext> m_runtimeContext;
    std::optional<std::int64_t> m_lastLoginUserId;
};

// The standard table with every class made as a JournalManager under its own
// name, and the six managers above as their fakes.
inline ko::ManagerClassTable hookJournalTable(const std::shared_ptr<HookJournal>& journal) {
    ko::ManagerClassTable table;
    for (const auto name : ko::BizFacadeImp::kManagerClassNames) {
        table.set(std::string(name), [journal, name = std::string(name)](const auto& imp) {
            return std::make_shared<JournalManager>(imp, name, journal);
        });
    }
    table.set("KoServerManager",
              [journal](const auto& imp) { return std::make_shared<FakeKoServerManager>(imp, journal); });
    table.set("LoginManager",
              [journal](const auto& imp) { return std::make_shared<JournalLoginManager>(imp, journal); });
    table.set("PersonManager", [journal](const auto& imp) {
        return std::make_shared<FakePersonManager>(imp, "PersonManager", journal);
    });
    table.set("KoChatManager", [journal](const auto& imp) {
        return std::make_shared<FakeKoChatManager>(imp, "KoChatManager", journal);
    });
    table.set("PublicAccountManager", [journal](const auto& imp) {
        return std::make_shared<FakePublicAccountManager>(imp, "PublicAccountManager", journal);
    });
    table.set("ConversationManager", [journal](const auto& imp) {
        return std::make_shared<FakeConversationManager>(imp, "ConversationManager", journal);
    });
    return table;
}

// A loaded registry of hookJournalTable() and typed handles on its fakes.
struct FakeRegistry {
    std::shared_ptr<HookJournal> journal = std::make_shared<HookJournal>();
    std::shared_ptr<ko::BizFacadeImp> imp;

    explicit FakeRegistry(std::optional<ko::ManagerClassTable> table = std::nullopt) {
        imp = ko::BizFacadeImp::create(table ? *table : hookJournalTable(journal));
        imp->load();
    }
    template <class T>
    std::shared_ptr<T> fake(const char* className) const {
        return std::dynamic_pointer_cast<T>(imp->managerForClass(className));
    }
    std::shared_ptr<FakeKoServerManager> server() const {
        return fake<FakeKoServerManager>("KoServerManager");
    }
    std::shared_ptr<FakePersonManager> persons() const { return fake<FakePersonManager>("PersonManager"); }
    std::shared_ptr<FakeKoChatManager> chats() const { return fake<FakeKoChatManager>("KoChatManager"); }
    std::shared_ptr<FakeConversationManager> conversations() const {
        return fake<FakeConversationManager>("ConversationManager");
    }
    std::shared_ptr<FakePublicAccountManager> accounts() const {
        return fake<FakePublicAccountManager>("PublicAccountManager");
    }
};

}  // namespace kotest
