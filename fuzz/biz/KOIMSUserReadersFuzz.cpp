// The "user" answer and notice readers over arbitrary bodies: every answer
// completes exactly once with a response (an unreadable body marks the
// response's error), every notice raises at most one event, and the
// status-data reader keeps the events of every page it read.
#include "fuzz/FuzzTarget.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/interfaces/IKOIMSClient.h"

#include <cstdlib>
#include <string>

namespace {

// Answers every request at once with `body` (the first status-data page
// only; later pages fail as a dropped link would), and counts events.
class UserReadersFuzzClient : public ko::IKOIMSClient {
public:
    explicit UserReadersFuzzClient(std::string body) : m_body(std::move(body)) {}
    std::uint32_t getNextSeq() override { return m_seq++; }
    std::int64_t getCurrentUserID() const override { return 1001; }
    void sendPacket(std::shared_ptr<ko::KOIMSPacket> packet, ko::KOIMSPacketCallback callBack) override {
        if (!callBack) return;
        if (packet->wsCmd() == "query" && ++m_pages > 1)
            return callBack(nullptr, ko::Error(ko::kKOIMSServerErrorDomain, -1));
        auto answer = std::make_shared<ko::KOIMSPacket>();
        answer->addCmdLine(packet->wsCmd(), packet->getSeqNum(), true, packet->getSeqNum());
        answer->addHeader("Code", "200");
        answer->addTextContent(m_body);
        callBack(answer, ko::Error());
    }
    void dispatchServerEvent(std::shared_ptr<ko::KOIMSEventImpl>) override { ++events; }
    int events = 0;

private:
    std::string m_body;
    std::uint32_t m_seq = 1;
    int m_pages = 0;
};

}  // namespace

KO_FUZZ_TARGET(KOIMSUserReaders) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    auto client = std::make_shared<UserReadersFuzzClient>(body);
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
