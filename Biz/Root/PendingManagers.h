// The business managers whose subsystems are not built yet, each as a minimal
// class: the base's queue (labelled with the class name) and empty session
// hooks, so that the registry's order, session list and hooks are real from
// the start. When a subsystem arrives, its manager's line goes and the
// manager's own header takes its place (ManagerClassTable.cpp and
// BizFacadeImp.cpp include it).
//
// Thread affinity: as BaseManager.
#pragma once

#include "Biz/Facade/BaseManager.h"

#include <memory>

#define KO_PENDING_MANAGER(Name)                                         \
    class Name : public BaseManager {                                    \
    public:                                                              \
        explicit Name(const std::shared_ptr<BizFacadeImp>& bizFacadeImp) \
            : BaseManager(bizFacadeImp, #Name) {}                        \
    }

namespace ko {

KO_PENDING_MANAGER(LoginManager);
KO_PENDING_MANAGER(KoDNSManager);
KO_PENDING_MANAGER(CloudFileManager);
KO_PENDING_MANAGER(ResourceProxyTransferManager);
KO_PENDING_MANAGER(PersonManager);
KO_PENDING_MANAGER(KoChatManager);
KO_PENDING_MANAGER(PublicAccountManager);
KO_PENDING_MANAGER(ConversationManager);
KO_PENDING_MANAGER(StaffManager);
KO_PENDING_MANAGER(LatestSearchManager);
KO_PENDING_MANAGER(MessageManager);
KO_PENDING_MANAGER(UserManager);
KO_PENDING_MANAGER(MediaManager);
KO_PENDING_MANAGER(VoipManager);
KO_PENDING_MANAGER(SuperConfManager);
KO_PENDING_MANAGER(HeadManager);
KO_PENDING_MANAGER(KoUpdateManager);
KO_PENDING_MANAGER(P2PFileManager);
KO_PENDING_MANAGER(CloudResourceManager);
KO_PENDING_MANAGER(ApplicationManager);
KO_PENDING_MANAGER(CloudNoteManager);
KO_PENDING_MANAGER(OperationManager);
KO_PENDING_MANAGER(DeviceManager);
KO_PENDING_MANAGER(ConfRecordManager);
KO_PENDING_MANAGER(PhoneContactManager);
KO_PENDING_MANAGER(StatisticManager);
KO_PENDING_MANAGER(CalendarManager);
KO_PENDING_MANAGER(ConfOrderManager);

}  // namespace ko
