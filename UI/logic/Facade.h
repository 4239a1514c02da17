// ko::Facade: the user interface's one entry point to everything else: the
// coordinator (UIManager), the chat manager, the call windows' manager, and
// every business manager of the registry.
//
// It owns the three UI-side objects, made by load() in this order:
//   1 the coordinator          4 the coordinator loads (gates, bindings, windows)
//   2 the registry loads       5 the cloud-file manager gets the chat manager as delegate
//   3 the chat manager         6 the call windows' manager
// Steps 5 and 6 run also when the coordinator stopped start-up at a gate.
// clearSesion() (spelled so) ends the session: the login manager logs out,
// the coordinator closes its windows, the registry clears its session and
// drops its managers, and the delivered notifications go.
//
// Every other accessor holds nothing: it asks the registry (ko::BizFacade)
// for the manager in the slot of the same name and answers it through the
// interface the user interface may use, or null: before load(), after
// clearSesion(), and while the slot's manager does not implement the
// interface. Call through ko::guarded() (Guarded.h). Names kept as the
// callers know them: messageMananger() (the registry's MessageManager),
// applicatonManager().
//
// Thread affinity: sharedInstance() and the accessors are safe from any
// thread; load() and clearSesion() run on the main thread.
#pragma once

#include "Biz/Framework/ResourceHost.h"
#include "Biz/interfaces/IApplicationManagerForUI.h"
#include "Biz/interfaces/ICalendarManagerForUI.h"
#include "Biz/interfaces/ICloudFileManagerForUI.h"
#include "Biz/interfaces/ICloudNoteManagerForUI.h"
#include "Biz/interfaces/ICloudResourceManagerForUI.h"
#include "Biz/interfaces/IConfOrderManagerForUI.h"
#include "Biz/interfaces/IConfRecordManagerForUI.h"
#include "Biz/interfaces/IConversationManagerForUI.h"
#include "Biz/interfaces/IDeviceManagerForUI.h"
#include "Biz/interfaces/IHeadManagerForUI.h"
#include "Biz/interfaces/IKoChatManagerForUI.h"
#include "Biz/interfaces/IKoDNSManagerForUI.h"
#include "Biz/interfaces/IKoServerManagerForUI.h"
#include "Biz/interfaces/IKoUpdateManagerForUI.h"
#include "Biz/interfaces/ILatestSearchManagerForUI.h"
#include "Biz/interfaces/ILoginManagerForUI.h"
#include "Biz/interfaces/IMediaManagerForUI.h"
#include "Biz/interfaces/IMessageManager.h"
#include "Biz/interfaces/IOperationManagerForUI.h"
#include "Biz/interfaces/IP2PFileManagerForUI.h"
#include "Biz/interfaces/IPersonManagerForUI.h"
#include "Biz/interfaces/IPhoneContactManagerForUI.h"
#include "Biz/interfaces/IPreferenceManagerForUI.h"
#include "Biz/interfaces/IPubAccountManagerForUI.h"
#include "Biz/interfaces/IStaffManagerForUI.h"
#include "Biz/interfaces/IStatisticManagerForUI.h"
#include "Biz/interfaces/ISuperConfManagerForUI.h"
#include "Biz/interfaces/IUserManagerForUI.h"
#include "Biz/interfaces/IUtilityManagerForUI.h"
#include "Biz/interfaces/IVoipManagerForUI.h"
#include "UI/logic/Guarded.h"

#include <memory>
#include <mutex>
#include <string_view>

namespace ko {

class ChatManager;
class UIManager;
class VoipUIManager;

class Facade : public ResourceHost {
public:
    // The one facade of the process, made on first use; never released.
    static Facade& sharedInstance();

    // Builds the user interface (see the order above). Called once; a second
    // call logs an error and changes nothing.
    void load();
    // Ends the session (see the order above). Called once, while the program ends.
    void clearSesion();
    bool isLoaded() const;

    std::shared_ptr<UIManager> uiManager() const;
    std::shared_ptr<ChatManager> chatManager() const;
    std::shared_ptr<VoipUIManager> voipUIManager() const;

    std::shared_ptr<ILoginManagerForUI> loginManager() const;
    std::shared_ptr<IStatisticManagerForUI> statisticManager() const;
    std::shared_ptr<ICloudFileManagerForUI> cloudFileManager() const;
    std::shared_ptr<IPersonManagerForUI> personManager() const;
    std::shared_ptr<IUtilityManagerForUI> utilityManager() const;
    std::shared_ptr<IConversationManagerForUI> conversationManager() const;
    std::shared_ptr<IMessageManager> messageMananger() const;
    std::shared_ptr<IPubAccountManagerForUI> publicAccountManager() const;
    std::shared_ptr<IStaffManagerForUI> staffManager() const;
    std::shared_ptr<IUserManagerForUI> userManager() const;
    std::shared_ptr<IKoServerManagerForUI> koServerManager() const;
    std::shared_ptr<IMediaManagerForUI> mediaManager() const;
    std::shared_ptr<IHeadManagerForUI> headManager() const;
    std::shared_ptr<IPreferenceManagerForUI> preferenceManager() const;
    std::shared_ptr<IVoipManagerForUI> voipManager() const;
    std::shared_ptr<IDeviceManagerForUI> deviceManager() const;
    std::shared_ptr<IKoUpdateManagerForUI> koUpdateManager() const;
    std::shared_ptr<IP2PFileManagerForUI> p2pFileManager() const;
    std::shared_ptr<ICloudResourceManagerForUI> cloudResourceManager() const;
    std::shared_ptr<ISuperConfManagerForUI> superConfManager() const;
    std::shared_ptr<ILatestSearchManagerForUI> latestSearchManager() const;
    std::shared_ptr<IApplicationManagerForUI> applicatonManager() const;
    std::shared_ptr<ICloudNoteManagerForUI> cloudNoteManager() const;
    std::shared_ptr<IOperationManagerForUI> operationManager() const;
    std::shared_ptr<IConfRecordManagerForUI> confRecordManager() const;
    std::shared_ptr<IPhoneContactManagerForUI> phoneContactManager() const;
    std::shared_ptr<IKoChatManagerForUI> koChatManager() const;
    std::shared_ptr<IKoDNSManagerForUI> koDNSManager() const;
    std::shared_ptr<ICalendarManagerForUI> calendarManager() const;
    std::shared_ptr<IConfOrderManagerForUI> confOrderManager() const;

    // TEST ONLY: back to the unloaded state (the owned objects dropped), so
    // each test starts from a fresh facade. The program never calls it.
    void resetForTesting();

private:
    Facade() = default;

    // The registry's manager in the slot of `className`, through `Interface`.
    template <class Interface>
    static std::shared_ptr<Interface> registryManager(std::string_view className);

    mutable std::mutex m_lock;  // guards the four members below
    bool m_loaded = false;
    std::shared_ptr<UIManager> m_uiManager;
    std::shared_ptr<ChatManager> m_chatManager;
    std::shared_ptr<VoipUIManager> m_voipUIManager;
};

}  // namespace ko
