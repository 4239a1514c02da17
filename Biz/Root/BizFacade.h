// ko::BizFacade: the one process-wide entry point to the business managers.
//
// It owns the registry (BizFacadeImp) and answers one accessor per manager by
// reading the registry's slot at the moment of the call, so every accessor
// answers null before load() and after reset(). The user interface, web-page
// bridges and data providers reach managers through the shared instance;
// managers reach each other through their own registry.
//
// Three accessor names differ from the registry's and are kept as they are:
// applicatonManager() reads applicationManager(), p2pFileManager() reads
// p2PFileManager() and proxyTransferManager() reads resourceProxyTransferManager().
//
// Thread affinity: the shared instance is created once, safely against
// concurrent first calls; the registry pointer is read and written
// atomically, so accessors are safe from any thread. load(), loadSession()
// and clearSession() run on the caller's thread.
#pragma once

#include "Biz/Framework/ResourceHost.h"
#include "Biz/Root/BizFacadeImp.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ko {

class BizFacade : public ResourceHost {
public:
    // The one facade; never released.
    static BizFacade& sharedInstance();

    BizFacade() = default;

    // Creates the registry when there is none (from the classes given to
    // setManagerClasses(), else the standard table) and loads it.
    void load();
    // Drops the registry; the accessors answer null until the next load().
    void reset();
    void loadSession();
    void clearSession();

    std::shared_ptr<BizFacadeImp> bizFacadeImp() const;
    void setBizFacadeImp(std::shared_ptr<BizFacadeImp> imp);
    // The classes the next registry that load() creates is made from.
    void setManagerClasses(ManagerClassTable classes);

    std::shared_ptr<LoginManager> loginManager() const;
    std::shared_ptr<IPersonManager> personManager() const;
    std::shared_ptr<UtilityManager> utilityManager() const;
    std::shared_ptr<StatisticManager> statisticManager() const;
    std::shared_ptr<IConversationManager> conversationManager() const;
    std::shared_ptr<MessageManager> messageManager() const;
    std::shared_ptr<IPublicAccountManager> publicAccountManager() const;
    std::shared_ptr<StaffManager> staffManager() const;
    std::shared_ptr<UserManager> userManager() const;
    std::shared_ptr<IKoServerManager> koServerManager() const;
    std::shared_ptr<MediaManager> mediaManager() const;
    std::shared_ptr<HeadManager> headManager() const;
    std::shared_ptr<VoipManager> voipManager() const;
    std::shared_ptr<DeviceManager> deviceManager() const;
    std::shared_ptr<CloudFileManager> cloudFileManager() const;
    std::shared_ptr<KoUpdateManager> koUpdateManager() const;
    std::shared_ptr<P2PFileManager> p2pFileManager() const;
    std::shared_ptr<PreferenceManager> preferenceManager() const;
    std::shared_ptr<CloudResourceManager> cloudResourceManager() const;
    std::shared_ptr<SuperConfManager> superConfManager() const;
    std::shared_ptr<LatestSearchManager> latestSearchManager() const;
    std::shared_ptr<ApplicationManager> applicatonManager() const;
    std::shared_ptr<CloudNoteManager> cloudNoteManager() const;
    std::shared_ptr<OperationManager> operationManager() const;
    std::shared_ptr<ResourceProxyTransferManager> proxyTransferManager() const;
    std::shared_ptr<ConfRecordManager> confRecordManager() const;
    std::shared_ptr<PhoneContactManager> phoneContactManager() const;
    std::shared_ptr<IKoChatManager> koChatManager() const;
    std::shared_ptr<KoDNSManager> koDNSManager() const;
    std::shared_ptr<CalendarManager> calendarManager() const;
    std::shared_ptr<ConfOrderManager> confOrderManager() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<BizFacadeImp> m_bizFacadeImp;
    std::optional<ManagerClassTable> m_classes;
};

}  // namespace ko
