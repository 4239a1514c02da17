// The "user" answer and notice readers over arbitrary bodies: every answer
// completes exactly once with a response (an unreadable body marks the
// response's error), every notice raises at most one event, and the
// status-data reader keeps the events of every page it read.
#include "fuzz/FuzzTarget.h"
#include "fuzz/biz/FuzzIMSClient.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/IMS/XmlElement.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(KOIMSUserReaders) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The first status-data page only is answered; later pages fail as a dropped link would.
    int pages = 0;
    auto client = std::make_shared<kofuzz::FuzzIMSClient>(
        body, std::vector<std::pair<std::string, std::string>>{},
        [&pages](const ko::KOIMSPacket& request) { return request.wsCmd() == "query" && ++pages > 1; });
    ko::KOIMSUserModule module(client);

    int calls = 0;
    module.userQueryWithFields({}, [&](const std::shared_ptr<ko::KoIMSUserQueryResult>& r, const ko::Error&) {
        ++calls;
        if (!r) std::abort();
    });
    auto getData = std::make_shared<ko::KoIMSUserGetDataRequest>();
    getData->setFields({"a"});
    module.userGetDataWithParam(
        getData, [&](const std::shared_ptr<ko::KoIMSUserGetDataResponse>& r, const ko::Error&) {
            ++calls;
            if (!r) std::abort();
        });
    module.userQueryStatusDataWithLastQtid(
        "", "", [&](const std::shared_ptr<ko::KoIMSUserQueryStatusDataResponse>& r, const ko::Error&) {
            ++calls;
            if (!r) std::abort();
        });
    if (calls != 3) std::abort();

    for (const char* method : {"kickout", "set_vip_notify2", "set_data_notify", "notify"}) {
        const int before = client->events;
        auto notice = std::make_shared<ko::KOIMSPacket>();
        notice->addCmdLine("user", 1, false, 1);
        notice->addHeader("method", method);
        notice->addTextContent(body);
        if (!module.handleNotification(notice) || client->events - before > 1) std::abort();
    }

    if (const auto root = ko::XmlElement::elementFromString(body)) {
        ko::KoIMSUserQueryResult profile;
        profile.getValueFromXMLElement(*root);
        ko::KoIMSUserQueryStatusDataResponse pages;
        pages.getValueFromXMLElement(*root);
        const auto first = pages.events().size();
        pages.getValueFromXMLElement(*root);
        if (pages.events().size() != 2 * first) std::abort();
    }
    return 0;
}
