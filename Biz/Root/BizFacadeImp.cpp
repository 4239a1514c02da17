// The manager registry: creation by class name in the fixed order, the
// session list and the hook passes over it. The registry catches nothing: a
// hook that throws ends its pass, as the managers after it never ran it.
#include "Biz/Root/BizFacadeImp.h"

#include "Biz/Common/PreferenceManager.h"
#include "Biz/Common/UtilityManager.h"
#include "Biz/Facade/BaseManager.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/PendingManagers.h"
#include "Biz/interfaces/IConversationManager.h"
#include "Biz/interfaces/IKoBMEntranceConsole.h"
#include "Biz/interfaces/IKoChatManager.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IPersonManager.h"
#include "Biz/interfaces/IPublicAccountManager.h"

#include <atomic>

namespace ko {

namespace {

// Set by the first loadLocalData() of the process, whichever registry runs it.
std::atomic<bool> s_localDataLoaded{false};

// The managers that never join the session list.
bool staysOffList(std::string_view className) {
    return className == "KoServerManager" || className == "LoginManager" || className == "KoDNSManager" ||
           className == "CloudFileManager" || className == "ResourceProxyTransferManager" ||
           className == "PreferenceManager" || className == "StatisticManager";
}

std::string hookLine(const char* what, std::size_t index, const BaseManager& manager) {
    return std::string(what) + ":" + std::to_string(index) + " " + manager.className();
}

}  // namespace

std::shared_ptr<BizFacadeImp> BizFacadeImp::create(ManagerClassTable classes) {
    return std::make_shared<BizFacadeImp>(PassKey{}, std::move(classes));
}

BizFacadeImp::BizFacadeImp(PassKey, ManagerClassTable classes) : m_classes(std::move(classes)) {}

BizFacadeImp::~BizFacadeImp() = default;

void BizFacadeImp::load() {
    for (const auto name : kManagerClassNames) addManager(name, !staysOffList(name));
}

void BizFacadeImp::addManager(std::string_view className, bool cacheToList) {
    const auto index = slotIndex(className);
    const auto* factory = m_classes.find(className);
    if (!factory || index == kManagerCount) {
        KO_LOG(LogHelper::kError, "no manager class named " + std::string(className));
        return;
    }
    auto manager = (*factory)(shared_from_this());
    if (!manager) {
        KO_LOG(LogHelper::kError, "manager class " + std::string(className) + " made no manager");
        return;
    }
    std::lock_guard lock(m_lock);
    m_slots[index] = manager;
    if (cacheToList) m_bizManagers.push_back(std::move(manager));
}

void BizFacadeImp::loadLocalData() {
    if (s_localDataLoaded.exchange(true)) return;
    if (const auto statistic = slot(slotIndex("StatisticManager"))) statistic->loadLocalData();
    const auto managers = bizManagers();
    for (std::size_t i = 0; i < managers.size(); ++i) {
        KO_LOG(LogHelper::kInfo, hookLine("begin loadLocalData", i, *managers[i]));
        managers[i]->loadLocalData();
        KO_LOG(LogHelper::kInfo, hookLine("end loadLocalData", i, *managers[i]));
    }
}

void BizFacadeImp::loadSession() {
    const auto managers = bizManagers();
    for (std::size_t i = 0; i < managers.size(); ++i) {
        KO_LOG(LogHelper::kInfo, hookLine("begin loadsession", i, *managers[i]));
        managers[i]->loadSession();
        KO_LOG(LogHelper::kInfo, hookLine("end loadsession", i, *managers[i]));
    }
    for (const auto& manager : managers) manager->loadDelaySession();
}

void BizFacadeImp::clearSession() {
    const auto managers = bizManagers();
    for (std::size_t i = 0; i < managers.size(); ++i) {
        KO_LOG(LogHelper::kInfo, hookLine("begin clearSession", i, *managers[i]));
        managers[i]->clearSession();
        KO_LOG(LogHelper::kInfo, hookLine("end clearSession", i, *managers[i]));
    }
    if (const auto statistic = slot(slotIndex("StatisticManager"))) statistic->clearSession();
    {
        std::lock_guard lock(m_lock);
        m_bizManagers.clear();
    }
    if (const auto server = koServerManager()) server->cleanUpDb();
}

void BizFacadeImp::saveToDB() {
    for (const auto& manager : bizManagers()) manager->saveToDB();
}

void BizFacadeImp::offlineToDB() {
    if (const auto chats = koChatManager()) chats->clearPublicAndGroupIdLoadedMark();
}

std::vector<std::shared_ptr<BaseManager>> BizFacadeImp::bizManagers() const {
    std::lock_guard lock(m_lock);
    return m_bizManagers;
}

void BizFacadeImp::setBizManagers(std::vector<std::shared_ptr<BaseManager>> managers) {
    std::lock_guard lock(m_lock);
    m_bizManagers = std::move(managers);
}

std::shared_ptr<BaseManager> BizFacadeImp::managerForClass(std::string_view className) const {
    return slot(slotIndex(className));
}

bool BizFacadeImp::setManager(std::string_view className, std::shared_ptr<BaseManager> manager) {
    const auto index = slotIndex(className);
    if (index == kManagerCount) return false;
    std::lock_guard lock(m_lock);
    m_slots[index] = std::move(manager);
    return true;
}

std::shared_ptr<IKoBMEntranceConsole> BizFacadeImp::entranceConsole() const {
    std::lock_guard lock(m_lock);
    return m_entranceConsole;
}

void BizFacadeImp::setEntranceConsole(std::shared_ptr<IKoBMEntranceConsole> console) {
    std::lock_guard lock(m_lock);
    m_entranceConsole = std::move(console);
}

std::shared_ptr<BaseManager> BizFacadeImp::slot(std::size_t index) const {
    if (index >= kManagerCount) return nullptr;
    std::lock_guard lock(m_lock);
    return m_slots[index];
}

template <class T>
std::shared_ptr<T> BizFacadeImp::slotAs(std::string_view className) const {
    return std::dynamic_pointer_cast<T>(slot(slotIndex(className)));
}

#define KO_SLOT_ACCESSOR(Type, accessor, ClassName)        \
    std::shared_ptr<Type> BizFacadeImp::accessor() const { \
        return slotAs<Type>(#ClassName);                   \
    }

KO_SLOT_ACCESSOR(IKoServerManager, koServerManager, KoServerManager)
KO_SLOT_ACCESSOR(LoginManager, loginManager, LoginManager)
KO_SLOT_ACCESSOR(KoDNSManager, koDNSManager, KoDNSManager)
KO_SLOT_ACCESSOR(CloudFileManager, cloudFileManager, CloudFileManager)
KO_SLOT_ACCESSOR(ResourceProxyTransferManager, resourceProxyTransferManager, ResourceProxyTransferManager)
KO_SLOT_ACCESSOR(IPersonManager, personManager, PersonManager)
KO_SLOT_ACCESSOR(IKoChatManager, koChatManager, KoChatManager)
KO_SLOT_ACCESSOR(IPublicAccountManager, publicAccountManager, PublicAccountManager)
KO_SLOT_ACCESSOR(IConversationManager, conversationManager, ConversationManager)
KO_SLOT_ACCESSOR(StaffManager, staffManager, StaffManager)
KO_SLOT_ACCESSOR(LatestSearchManager, latestSearchManager, LatestSearchManager)
KO_SLOT_ACCESSOR(MessageManager, messageManager, MessageManager)
KO_SLOT_ACCESSOR(UtilityManager, utilityManager, UtilityManager)
KO_SLOT_ACCESSOR(UserManager, userManager, UserManager)
KO_SLOT_ACCESSOR(MediaManager, mediaManager, MediaManager)
KO_SLOT_ACCESSOR(VoipManager, voipManager, VoipManager)
KO_SLOT_ACCESSOR(SuperConfManager, superConfManager, SuperConfManager)
KO_SLOT_ACCESSOR(HeadManager, headManager, HeadManager)
KO_SLOT_ACCESSOR(KoUpdateManager, koUpdateManager, KoUpdateManager)
KO_SLOT_ACCESSOR(P2PFileManager, p2PFileManager, P2PFileManager)
KO_SLOT_ACCESSOR(CloudResourceManager, cloudResourceManager, CloudResourceManager)
KO_SLOT_ACCESSOR(ApplicationManager, applicationManager, ApplicationManager)
KO_SLOT_ACCESSOR(CloudNoteManager, cloudNoteManager, CloudNoteManager)
KO_SLOT_ACCESSOR(OperationManager, operationManager, OperationManager)
KO_SLOT_ACCESSOR(DeviceManager, deviceManager, DeviceManager)
KO_SLOT_ACCESSOR(ConfRecordManager, confRecordManager, ConfRecordManager)
KO_SLOT_ACCESSOR(PhoneContactManager, phoneContactManager, PhoneContactManager)
KO_SLOT_ACCESSOR(PreferenceManager, preferenceManager, PreferenceManager)
KO_SLOT_ACCESSOR(StatisticManager, statisticManager, StatisticManager)
KO_SLOT_ACCESSOR(CalendarManager, calendarManager, CalendarManager)
KO_SLOT_ACCESSOR(ConfOrderManager, confOrderManager, ConfOrderManager)

#undef KO_SLOT_ACCESSOR

}  // namespace ko
