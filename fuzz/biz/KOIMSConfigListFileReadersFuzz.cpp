// The configuration, common-list and direct-file readers over arbitrary
// bodies: the configuration answer always completes once, with five
// dictionaries or with its error set; each list answer completes once with an
// answer; each file notice raises exactly one event, and a list_change at
// most one.
#include "fuzz/FuzzTarget.h"
#include "fuzz/biz/FuzzIMSClient.h"

#include "Biz/IMS/KOIMSConfigModule.h"
#include "Biz/IMS/KOIMSFileMoudle.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSListMessages.h"

#include <cstdlib>
#include <string>

namespace {

template <typename Response>
ko::KOIMSUserModule::ListResult<Response> configListFileCount(int& calls) {
    return [&calls](const std::shared_ptr<Response>& response, const ko::Error&) {
        ++calls;
        if (!response) std::abort();
    };
}

}  // namespace

KO_FUZZ_TARGET(KOIMSConfigListFileReaders) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto client = std::make_shared<kofuzz::FuzzIMSClient>(
        body, std::vector<std::pair<std::string, std::string>>{{"ctag", body.substr(0, 16)}});

    ko::KOIMSConfigModule config(client, "127.0.0.1");
    int calls = 0;
    config.configGetDynamicConfig([&](const std::shared_ptr<ko::KOIMSResponseObject>& r, const ko::Error&) {
        ++calls;
        if (!r || (r->data().size() != ko::KOIMSConfigModule::kCount && !r->error())) std::abort();
    });

    ko::KOIMSUserModule user(client);
    user.userCommListAppendWithParam(std::make_shared<ko::KoIMSUserCommListAppendRequest>(),
                                     configListFileCount<ko::KoIMSUserCommListAppendResponse>(calls));
    user.userCommListModifyWithParam(std::make_shared<ko::KoIMSUserCommListModifyRequest>(),
                                     configListFileCount<ko::KoIMSUserCommListModifyResponse>(calls));
    user.userCommListDeleteWithParam(std::make_shared<ko::KoIMSUserCommListDeleteRequest>(),
                                     configListFileCount<ko::KoIMSUserCommListDeleteResponse>(calls));
    user.userCommListSyncWithParam(std::make_shared<ko::KoIMSUserCommListSyncRequest>(),
                                   configListFileCount<ko::KoIMSUserCommListSyncResponse>(calls));
    if (calls != 5) std::abort();

    const auto notice = [&body](const char* command, const char* method) {
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine(command, 1, false, 1);
        packet->addHeader("method", method);
        packet->addHeader("from", body.substr(0, 8));
        packet->addHeader("type", body.substr(0, 5));
        packet->addHeader("fid", body.substr(0, 12));
        packet->addTextContent(body);
        return packet;
    };
    const int before = client->events;
    if (!user.handleNotification(notice("user", "list_change")) || client->events - before > 1) std::abort();
    ko::KOIMSFileMoudle file(client);
    for (const char* method : {"send_notify", "send_ack_notify", "cancel_notify"}) {
        const int seen = client->events;
        if (!file.handleNotification(notice("file", method)) || client->events != seen + 1) std::abort();
    }
    return 0;
}
