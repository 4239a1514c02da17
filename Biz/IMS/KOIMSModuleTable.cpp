// The built-in module table: one line per protocol module built so far.
#include "Biz/IMS/KOIMSModuleTable.h"

#include "Biz/IMS/KOIMSConfigModule.h"
#include "Biz/IMS/KOIMSContactModule.h"
#include "Biz/IMS/KOIMSEventModule.h"
#include "Biz/IMS/KOIMSFileMoudle.h"
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/IMS/KOIMSSecurityModules.h"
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
        // Profiles, presence and the signed-in devices; verify challenge, nudge and endpoint query.
        {{KOIMSContactModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSContactModule>(std::move(client));
         }},
        {{KOIMSSecurityModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSSecurityModule>(std::move(client));
         }},
        {{KOIMSCmModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSCmModule>(std::move(client));
         }},
        {{KOIMSKoDNSModule::kCommand},
         [](std::weak_ptr<IKOIMSClient> client) {
             return std::make_shared<KOIMSKoDNSModule>(std::move(client));
         }},
    };
}

}  // namespace ko
