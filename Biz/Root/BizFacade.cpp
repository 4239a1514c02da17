// The business facade: the shared instance, the registry it owns and the
// accessors that read the registry's slots at each call.
#include "Biz/Root/BizFacade.h"

#include "Biz/Facade/BaseManager.h"

namespace ko {

BizFacade& BizFacade::sharedInstance() {
    // Function-local statics are initialised once, also under concurrent first calls.
    static BizFacade* const s_instance = new BizFacade();
    return *s_instance;
}

void BizFacade::load() {
    std::shared_ptr<BizFacadeImp> imp;
    {
        std::lock_guard lock(m_lock);
        if (!m_bizFacadeImp)
            m_bizFacadeImp = BizFacadeImp::create(m_classes ? *m_classes : ManagerClassTable::standard());
        imp = m_bizFacadeImp;
    }
    imp->load();
}

void BizFacade::reset() {
    setBizFacadeImp(nullptr);
}

void BizFacade::loadSession() {
    if (const auto imp = bizFacadeImp()) imp->loadSession();
}

void BizFacade::clearSession() {
    if (const auto imp = bizFacadeImp()) imp->clearSession();
}

std::shared_ptr<BizFacadeImp> BizFacade::bizFacadeImp() const {
    std::lock_guard lock(m_lock);
    return m_bizFacadeImp;
}

void BizFacade::setBizFacadeImp(std::shared_ptr<BizFacadeImp> imp) {
    std::shared_ptr<BizFacadeImp> old;
    {
        std::lock_guard lock(m_lock);
        old = std::exchange(m_bizFacadeImp, std::move(imp));
    }
    // `old` (and with it, perhaps, every manager) goes here, outside the lock.
}

void BizFacade::setManagerClasses(ManagerClassTable classes) {
    std::lock_guard lock(m_lock);
    m_classes = std::move(classes);
}

#define KO_FACADE_ACCESSOR(Type, accessor, registryAccessor) \
    std::shared_ptr<Type> BizFacade::accessor() const {      \
        const auto imp = bizFacadeImp();                     \
        return imp ? imp->registryAccessor() : nullptr;      \
    }

KO_FACADE_ACCESSOR(LoginManager, loginManager, loginManager)
KO_FACADE_ACCESSOR(IPersonManager, personManager, personManager)
KO_FACADE_ACCESSOR(UtilityManager, utilityManager, utilityManager)
KO_FACADE_ACCESSOR(StatisticManager, statisticManager, statisticManager)
KO_FACADE_ACCESSOR(IConversationManager, conversationManager, conversationManager)
KO_FACADE_ACCESSOR(MessageManager, messageManager, messageManager)
KO_FACADE_ACCESSOR(IPublicAccountManager, publicAccountManager, publicAccountManager)
KO_FACADE_ACCESSOR(StaffManager, staffManager, staffManager)
KO_FACADE_ACCESSOR(UserManager, userManager, userManager)
KO_FACADE_ACCESSOR(IKoServerManager, koServerManager, koServerManager)
KO_FACADE_ACCESSOR(MediaManager, mediaManager, mediaManager)
KO_FACADE_ACCESSOR(HeadManager, headManager, headManager)
KO_FACADE_ACCESSOR(VoipManager, voipManager, voipManager)
KO_FACADE_ACCESSOR(DeviceManager, deviceManager, deviceManager)
KO_FACADE_ACCESSOR(CloudFileManager, cloudFileManager, cloudFileManager)
KO_FACADE_ACCESSOR(KoUpdateManager, koUpdateManager, koUpdateManager)
KO_FACADE_ACCESSOR(P2PFileManager, p2pFileManager, p2PFileManager)
KO_FACADE_ACCESSOR(PreferenceManager, preferenceManager, preferenceManager)
KO_FACADE_ACCESSOR(CloudResourceManager, cloudResourceManager, cloudResourceManager)
KO_FACADE_ACCESSOR(SuperConfManager, superConfManager, superConfManager)
KO_FACADE_ACCESSOR(LatestSearchManager, latestSearchManager, latestSearchManager)
KO_FACADE_ACCESSOR(ApplicationManager, applicatonManager, applicationManager)
KO_FACADE_ACCESSOR(CloudNoteManager, cloudNoteManager, cloudNoteManager)
KO_FACADE_ACCESSOR(OperationManager, operationManager, operationManager)
KO_FACADE_ACCESSOR(ResourceProxyTransferManager, proxyTransferManager, resourceProxyTransferManager)
KO_FACADE_ACCESSOR(ConfRecordManager, confRecordManager, confRecordManager)
KO_FACADE_ACCESSOR(PhoneContactManager, phoneContactManager, phoneContactManager)
KO_FACADE_ACCESSOR(IKoChatManager, koChatManager, koChatManager)
KO_FACADE_ACCESSOR(KoDNSManager, koDNSManager, koDNSManager)
KO_FACADE_ACCESSOR(CalendarManager, calendarManager, calendarManager)
KO_FACADE_ACCESSOR(ConfOrderManager, confOrderManager, confOrderManager)

#undef KO_FACADE_ACCESSOR

}  // namespace ko
