// The event, app-center and device readers over arbitrary bodies: every
// notice raises at most one event, the status answer always completes with a
// response (an unreadable body marks its error), app-center readers append
// exactly what one reading gives, and a device answer either parses or is
// refused whole.
#include "fuzz/FuzzTarget.h"
#include "fuzz/biz/FuzzIMSClient.h"

#include "Biz/IMS/KOIMSEventModule.h"
#include "Biz/IMS/KOIMSEventRecords.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/KoIMDeviceModule.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(KOIMSEventDeviceReaders) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto client = std::make_shared<kofuzz::FuzzIMSClient>(body);
    ko::KOIMSEventModule events(client);
    ko::KoIMDeviceModule devices(client);

    const auto notice = [&body](const char* command, const char* method) {
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine(command, 1, false, 1);
        packet->addHeader("method", method);
        packet->addHeader("type", "7");
        packet->addTextContent(body);
        return packet;
    };
    for (const char* method : {"event_request", "event_notify", "session_event_notify", "appcenter_notify",
                               "appcenter_read_ack_notify"}) {
        const int before = client->events;
        if (!events.handleNotification(notice("event", method)) || client->events - before != 1) std::abort();
    }
    const int before = client->events;
    if (!devices.handleNotification(notice("device", "event_notify")) || client->events - before != 1)
        std::abort();

    const auto packet = notice("appcenter", "get_latest_appcenters");
    ko::Error parseError;
    const auto status = ko::KOIMSEventModule::statusResponse(*packet, parseError);
    if (!status || (parseError && !status->error())) std::abort();
    for (const auto& item : status->data())
        if (std::any_cast<std::shared_ptr<ko::KoIMSAppCenterAppStatus>>(item)->appid == 0) std::abort();

    ko::KOIMSEventAppCenterObjects apps;
    apps.updateEventNotifyFromPacket(*packet);
    const auto once = apps.AppCenters.size();
    apps.updateEventNotifyFromPacket(*packet);
    if (apps.AppCenters.size() != 2 * once) std::abort();

    if (const auto response = ko::KoIMSKoDeviceResponse::responseWithPacket(*packet, false)) {
        if (response->eventNotify && response->deviceType != 3) std::abort();
    }
    (void)ko::KoIMSKoDeviceResponse::decodeFuncDataString(body);
    return 0;
}
