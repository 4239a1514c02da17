// The built-in module table: one line per protocol module built so far.
#include "Biz/IMS/KOIMSModuleTable.h"

#include "Biz/IMS/KOIMSConfigModule.h"
#include "Biz/IMS/KOIMSEventModule.h"
#include "Biz/IMS/KOIMSFileMoudle.h"
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMDeviceModule.h"

namespace ko {

KOIMSModuleTable defaultKOIMSModuleTable() {
    return {
        {{KOIMSMessageModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSMessageModule>(std::move(client));
         }},
        {{KOIMSQueryModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSQueryModule>(std::move(client));
         }},
        {{KOIMSUserModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSUserModule>(std::move(client));
         }},
        {{KOIMSConfigModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSConfigModule>(std::move(client));
         }},
        {{KOIMSFileMoudle::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSFileMoudle>(std::move(client));
         }},
        // Event, app-center and device modules.
        {{KOIMSEventModule::kCommand, KOIMSEventModule::kAppCenterCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSEventModule>(std::move(client));
         }},
        {{KoIMDeviceModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KoIMDeviceModule>(std::move(client));
         }},
    };
}

}  // namespace ko
