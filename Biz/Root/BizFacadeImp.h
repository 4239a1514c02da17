// ko::BizFacadeImp: the registry of the business managers.
//
// load() creates the 31 managers by class name (through a ManagerClassTable)
// in a fixed order, each bound to this registry, and keeps each in its own
// slot; 24 of them also form the ordered session list, over which the session
// hooks run: loadLocalData() once per process (StatisticManager first),
// loadSession() (every loadSession, then every loadDelaySession), saveToDB(),
// and clearSession() (every listed manager, then StatisticManager; then the
// list is emptied and the databases are cleaned up).
//
// Each slot has an accessor named after its class. Where code built so far
// asks a manager for operations of a subsystem not built yet, the accessor is
// typed by that subsystem's interface (Biz/interfaces) and answers null while
// the slot's manager does not implement it; otherwise it is typed by the
// manager class. A slot whose class is missing from the table stays empty
// (with an ERROR in the log).
//
// Thread affinity: slots and the entrance console are read and written
// atomically from any thread. load() and the hook passes run on the caller's
// thread, with every hook; callers never run two passes at once (the login
// queue runs the login-time passes, termination the last one).
#pragma once

#include "Biz/Root/ManagerClassTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class BaseManager;
class IConversationManager;
class IKoBMEntranceConsole;
class IKoChatManager;
class IKoServerManager;
class IPersonManager;
class IPublicAccountManager;
class UtilityManager;
class LoginManager;
class KoDNSManager;
class CloudFileManager;
class ResourceProxyTransferManager;
class StaffManager;
class LatestSearchManager;
class MessageManager;
class UserManager;
class MediaManager;
class VoipManager;
class SuperConfManager;
class HeadManager;
class KoUpdateManager;
class P2PFileManager;
class CloudResourceManager;
class ApplicationManager;
class CloudNoteManager;
class OperationManager;
class DeviceManager;
class ConfRecordManager;
class PhoneContactManager;
class PreferenceManager;
class StatisticManager;
class CalendarManager;
class ConfOrderManager;

class BizFacadeImp : public std::enable_shared_from_this<BizFacadeImp> {
    struct PassKey {};

public:
    static constexpr std::size_t kManagerCount = 31;
    // The managers in creation order.
    static constexpr std::array<std::string_view, kManagerCount> kManagerClassNames = {
        "KoServerManager",
        "LoginManager",
        "KoDNSManager",
        "CloudFileManager",
        "ResourceProxyTransferManager",
        "PersonManager",
        "KoChatManager",
        "PublicAccountManager",
        "ConversationManager",
        "StaffManager",
        "LatestSearchManager",
        "MessageManager",
        "UtilityManager",
        "UserManager",
        "MediaManager",
        "VoipManager",
        "SuperConfManager",
        "HeadManager",
        "KoUpdateManager",
        "P2PFileManager",
        "CloudResourceManager",
        "ApplicationManager",
        "CloudNoteManager",
        "OperationManager",
        "DeviceManager",
        "ConfRecordManager",
        "PhoneContactManager",
        "PreferenceManager",
        "StatisticManager",
        "CalendarManager",
        "ConfOrderManager"};
    static constexpr std::size_t kSessionListSize = 24;

    // A registry with an empty session list and empty slots that will create
    // its managers from `classes`.
    static std::shared_ptr<BizFacadeImp> create(ManagerClassTable classes = ManagerClassTable::standard());
    BizFacadeImp(PassKey, ManagerClassTable classes);
    ~BizFacadeImp();
    BizFacadeImp(const BizFacadeImp&) = delete;
    BizFacadeImp& operator=(const BizFacadeImp&) = delete;

    // Creates the 31 managers in order. Called once, at start-up.
    void load();
    // Creates the manager of `className` and keeps it in its slot; with
    // `cacheToList` it is also appended to the session list.
    void addManager(std::string_view className, bool cacheToList = true);

    // Once per process (also across registries): StatisticManager, then the list.
    void loadLocalData();
    // loadSession on every listed manager, then loadDelaySession on every one.
    void loadSession();
    // clearSession on every listed manager, then on StatisticManager; empties
    // the list and lets the server session manager clean up the databases.
    void clearSession();
    void saveToDB();
    // The user went offline: the group-chat manager forgets its loaded marks.
    void offlineToDB();

    std::vector<std::shared_ptr<BaseManager>> bizManagers() const;
    void setBizManagers(std::vector<std::shared_ptr<BaseManager>> managers);

    // The manager in the slot of `className`, or null (also for an unknown name).
    std::shared_ptr<BaseManager> managerForClass(std::string_view className) const;
    // Stores a manager in the slot of `className`; false for a name that has no slot.
    bool setManager(std::string_view className, std::shared_ptr<BaseManager> manager);

    // The process's entrance console (its last signed-in user, its run-time
    // context); set by whoever starts the business layer.
    std::shared_ptr<IKoBMEntranceConsole> entranceConsole() const;
    void setEntranceConsole(std::shared_ptr<IKoBMEntranceConsole> console);

    std::shared_ptr<IKoServerManager> koServerManager() const;
    std::shared_ptr<LoginManager> loginManager() const;
    std::shared_ptr<KoDNSManager> koDNSManager() const;
    std::shared_ptr<CloudFileManager> cloudFileManager() const;
    std::shared_ptr<ResourceProxyTransferManager> resourceProxyTransferManager() const;
    std::shared_ptr<IPersonManager> personManager() const;
    std::shared_ptr<IKoChatManager> koChatManager() const;
    std::shared_ptr<IPublicAccountManager> publicAccountManager() const;
    std::shared_ptr<IConversationManager> conversationManager() const;
    std::shared_ptr<StaffManager> staffManager() const;
    std::shared_ptr<LatestSearchManager> latestSearchManager() const;
    std::shared_ptr<MessageManager> messageManager() const;
    std::shared_ptr<UtilityManager> utilityManager() const;
    std::shared_ptr<UserManager> userManager() const;
    std::shared_ptr<MediaManager> mediaManager() const;
    std::shared_ptr<VoipManager> voipManager() const;
    std::shared_ptr<SuperConfManager> superConfManager() const;
    std::shared_ptr<HeadManager> headManager() const;
    std::shared_ptr<KoUpdateManager> koUpdateManager() const;
    std::shared_ptr<P2PFileManager> p2PFileManager() const;
    std::shared_ptr<CloudResourceManager> cloudResourceManager() const;
    std::shared_ptr<ApplicationManager> applicationManager() const;
    std::shared_ptr<CloudNoteManager> cloudNoteManager() const;
    std::shared_ptr<OperationManager> operationManager() const;
    std::shared_ptr<DeviceManager> deviceManager() const;
    std::shared_ptr<ConfRecordManager> confRecordManager() const;
    std::shared_ptr<PhoneContactManager> phoneContactManager() const;
    std::shared_ptr<PreferenceManager> preferenceManager() const;
    std::shared_ptr<StatisticManager> statisticManager() const;
    std::shared_ptr<CalendarManager> calendarManager() const;
    std::shared_ptr<ConfOrderManager> confOrderManager() const;

private:
    static constexpr std::size_t slotIndex(std::string_view className) {
        for (std::size_t i = 0; i < kManagerCount; ++i)
            if (kManagerClassNames[i] == className) return i;
        return kManagerCount;
    }
    std::shared_ptr<BaseManager> slot(std::size_t index) const;
    template <class T>
    std::shared_ptr<T> slotAs(std::string_view className) const;

    const ManagerClassTable m_classes;
    mutable std::mutex m_lock;
    std::array<std::shared_ptr<BaseManager>, kManagerCount> m_slots;
    std::vector<std::shared_ptr<BaseManager>> m_bizManagers;
    std::shared_ptr<IKoBMEntranceConsole> m_entranceConsole;
};

}  // namespace ko
