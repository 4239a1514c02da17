// The UI facade: the order in which the user interface is built and torn
// down, and the registry-backed accessors. No lock is held while the
// coordinator or the registry runs: both call back into the accessors.
#include "UI/logic/Facade.h"

#include "Biz/Facade/BaseManager.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacade.h"
#include "UI/logic/ChatManager.h"
#include "UI/logic/UIManager.h"
#include "UI/logic/VoipUIManager.h"
#include "UI/ports/UiPorts.h"

namespace ko {

Facade& Facade::sharedInstance() {
    // A function-local static is made once, safely against concurrent first calls.
    static Facade* const facade = new Facade();
    return *facade;
}

template <class Interface>
std::shared_ptr<Interface> Facade::registryManager(std::string_view className) {
    const auto registry = BizFacade::sharedInstance().bizFacadeImp();
    if (!registry) return nullptr;
    return std::dynamic_pointer_cast<Interface>(registry->managerForClass(className));
}

void Facade::load() {
    {
        std::lock_guard lock(m_lock);
        if (m_loaded) {
            KO_LOG(LogHelper::kError, "Facade load called twice; ignored");
            return;
        }
        m_loaded = true;
    }
    auto ui = UIManager::create();
    {
        std::lock_guard lock(m_lock);
        m_uiManager = ui;
    }
    BizFacade::sharedInstance().load();
    auto chat = std::make_shared<ChatManager>();
    {
        std::lock_guard lock(m_lock);
        m_chatManager = chat;
    }
    ui->load();
    guarded(cloudFileManager(), &ICloudFileManagerForUI::setChatDelegate,
            std::weak_ptr<ICloudFileChatDelegate>(chat));
    auto voip = std::make_shared<VoipUIManager>();
    std::lock_guard lock(m_lock);
    m_voipUIManager = std::move(voip);
}

void Facade::clearSesion() {
    guarded(loginManager(), &ILoginManagerForUI::logout);
    if (const auto ui = uiManager()) ui->clearSesion();
    BizFacade::sharedInstance().clearSession();
    BizFacade::sharedInstance().reset();
    notifier().removeAllDeliveredNotifications();
}

bool Facade::isLoaded() const {
    std::lock_guard lock(m_lock);
    return m_loaded;
}

void Facade::resetForTesting() {
    std::shared_ptr<UIManager> ui;
    std::shared_ptr<ChatManager> chat;
    std::shared_ptr<VoipUIManager> voip;
    {
        std::lock_guard lock(m_lock);
        m_loaded = false;
        ui = std::move(m_uiManager);
        chat = std::move(m_chatManager);
        voip = std::move(m_voipUIManager);
    }
    // Released outside the lock: the coordinator's end may ask the facade.
}

std::shared_ptr<UIManager> Facade::uiManager() const {
    std::lock_guard lock(m_lock);
    return m_uiManager;
}

std::shared_ptr<ChatManager> Facade::chatManager() const {
    std::lock_guard lock(m_lock);
    return m_chatManager;
}

std::shared_ptr<VoipUIManager> Facade::voipUIManager() const {
    std::lock_guard lock(m_lock);
    return m_voipUIManager;
}

#define KO_FACADE_ACCESSOR(Interface, accessor, ClassName) \
    std::shared_ptr<Interface> Facade::accessor() const {  \
        return registryManager<Interface>(ClassName);      \
    }

KO_FACADE_ACCESSOR(ILoginManagerForUI, loginManager, "LoginManager")
KO_FACADE_ACCESSOR(IStatisticManagerForUI, statisticManager, "StatisticManager")
KO_FACADE_ACCESSOR(ICloudFileManagerForUI, cloudFileManager, "CloudFileManager")
KO_FACADE_ACCESSOR(IPersonManagerForUI, personManager, "PersonManager")
KO_FACADE_ACCESSOR(IUtilityManagerForUI, utilityManager, "UtilityManager")
KO_FACADE_ACCESSOR(IConversationManagerForUI, conversationManager, "ConversationManager")
KO_FACADE_ACCESSOR(IMessageManager, messageMananger, "MessageManager")
KO_FACADE_ACCESSOR(IPubAccountManagerForUI, publicAccountManager, "PublicAccountManager")
KO_FACADE_ACCESSOR(IStaffManagerForUI, staffManager, "StaffManager")
KO_FACADE_ACCESSOR(IUserManagerForUI, userManager, "UserManager")
KO_FACADE_ACCESSOR(IKoServerManagerForUI, koServerManager, "KoServerManager")
KO_FACADE_ACCESSOR(IMediaManagerForUI, mediaManager, "MediaManager")
KO_FACADE_ACCESSOR(IHeadManagerForUI, headManager, "HeadManager")
KO_FACADE_ACCESSOR(IPreferenceManagerForUI, preferenceManager, "PreferenceManager")
KO_FACADE_ACCESSOR(IVoipManagerForUI, voipManager, "VoipManager")
KO_FACADE_ACCESSOR(IDeviceManagerForUI, deviceManager, "DeviceManager")
KO_FACADE_ACCESSOR(IKoUpdateManagerForUI, koUpdateManager, "KoUpdateManager")
KO_FACADE_ACCESSOR(IP2PFileManagerForUI, p2pFileManager, "P2PFileManager")
KO_FACADE_ACCESSOR(ICloudResourceManagerForUI, cloudResourceManager, "CloudResourceManager")
KO_FACADE_ACCESSOR(ISuperConfManagerForUI, superConfManager, "SuperConfManager")
KO_FACADE_ACCESSOR(ILatestSearchManagerForUI, latestSearchManager, "LatestSearchManager")
KO_FACADE_ACCESSOR(IApplicationManagerForUI, applicatonManager, "ApplicationManager")
KO_FACADE_ACCESSOR(ICloudNoteManagerForUI, cloudNoteManager, "CloudNoteManager")
KO_FACADE_ACCESSOR(IOperationManagerForUI, operationManager, "OperationManager")
KO_FACADE_ACCESSOR(IConfRecordManagerForUI, confRecordManager, "ConfRecordManager")
KO_FACADE_ACCESSOR(IPhoneContactManagerForUI, phoneContactManager, "PhoneContactManager")
KO_FACADE_ACCESSOR(IKoChatManagerForUI, koChatManager, "KoChatManager")
KO_FACADE_ACCESSOR(IKoDNSManagerForUI, koDNSManager, "KoDNSManager")
KO_FACADE_ACCESSOR(ICalendarManagerForUI, calendarManager, "CalendarManager")
KO_FACADE_ACCESSOR(IConfOrderManagerForUI, confOrderManager, "ConfOrderManager")

#undef KO_FACADE_ACCESSOR

}  // namespace ko
