// The explicit table of manager classes: every class the registry creates,
// under the name the registry asks for.
#include "Biz/Root/ManagerClassTable.h"

#include "Biz/Common/PreferenceManager.h"
#include "Biz/Common/UtilityManager.h"
#include "Biz/Root/PendingManagers.h"
#include "Biz/Session/KoServerManager.h"

namespace ko {

ManagerClassTable ManagerClassTable::standard() {
    ManagerClassTable table;
    table.set("KoServerManager",
              [](const std::shared_ptr<BizFacadeImp>& imp) -> std::shared_ptr<BaseManager> {
                  return KoServerManager::create(imp);
              });
    table.set("LoginManager", factoryOf<LoginManager>());
    table.set("KoDNSManager", factoryOf<KoDNSManager>());
    table.set("CloudFileManager", factoryOf<CloudFileManager>());
    table.set("ResourceProxyTransferManager", factoryOf<ResourceProxyTransferManager>());
    table.set("PersonManager", factoryOf<PersonManager>());
    table.set("KoChatManager", factoryOf<KoChatManager>());
    table.set("PublicAccountManager", factoryOf<PublicAccountManager>());
    table.set("ConversationManager", factoryOf<ConversationManager>());
    table.set("StaffManager", factoryOf<StaffManager>());
    table.set("LatestSearchManager", factoryOf<LatestSearchManager>());
    table.set("MessageManager", factoryOf<MessageManager>());
    table.set("UtilityManager", factoryOf<UtilityManager>());
    table.set("UserManager", factoryOf<UserManager>());
    table.set("MediaManager", factoryOf<MediaManager>());
    table.set("VoipManager", factoryOf<VoipManager>());
    table.set("SuperConfManager", factoryOf<SuperConfManager>());
    table.set("HeadManager", factoryOf<HeadManager>());
    table.set("KoUpdateManager", factoryOf<KoUpdateManager>());
    table.set("P2PFileManager", factoryOf<P2PFileManager>());
    table.set("CloudResourceManager", factoryOf<CloudResourceManager>());
    table.set("ApplicationManager", factoryOf<ApplicationManager>());
    table.set("CloudNoteManager", factoryOf<CloudNoteManager>());
    table.set("OperationManager", factoryOf<OperationManager>());
    table.set("DeviceManager", factoryOf<DeviceManager>());
    table.set("ConfRecordManager", factoryOf<ConfRecordManager>());
    table.set("PhoneContactManager", factoryOf<PhoneContactManager>());
    table.set("PreferenceManager", factoryOf<PreferenceManager>());
    table.set("StatisticManager", factoryOf<StatisticManager>());
    table.set("CalendarManager", factoryOf<CalendarManager>());
    table.set("ConfOrderManager", factoryOf<ConfOrderManager>());
    return table;
}

void ManagerClassTable::set(std::string name, Factory factory) {
    m_factories[std::move(name)] = std::move(factory);
}

void ManagerClassTable::remove(std::string_view name) {
    if (const auto it = m_factories.find(name); it != m_factories.end()) m_factories.erase(it);
}

const ManagerClassTable::Factory* ManagerClassTable::find(std::string_view name) const {
    const auto it = m_factories.find(name);
    return it == m_factories.end() || !it->second ? nullptr : &it->second;
}

}  // namespace ko
