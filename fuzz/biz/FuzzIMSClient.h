// kofuzz::FuzzIMSClient: an IM client for the protocol modules' fuzz targets.
// It answers every request at once, on the caller's thread, with Code:200,
// the given extra headers and the fuzzed body, and counts the events the
// module raises. A target may refuse a request as a dropped link would.
#pragma once

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/interfaces/IKOIMSClient.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kofuzz {

class FuzzIMSClient : public ko::IKOIMSClient {
public:
    // Whether a request is refused with "Server"/-1 instead of answered.
    using Refuse = std::function<bool(const ko::KOIMSPacket& request)>;

    explicit FuzzIMSClient(std::string body, std::vector<std::pair<std::string, std::string>> headers = {},
                           Refuse refuse = {})
        : m_body(std::move(body)), m_headers(std::move(headers)), m_refuse(std::move(refuse)) {}
    std::uint32_t getNextSeq() override { return m_seq++; }
    std::int64_t getCurrentUserID() const override { return 1001; }
    void sendPacket(std::shared_ptr<ko::KOIMSPacket> packet, ko::KOIMSPacketCallback callBack) override {
        if (!callBack) return;
        if (m_refuse && m_refuse(*packet))
            return callBack(nullptr, ko::Error(ko::kKOIMSServerErrorDomain, -1));
        auto answer = std::make_shared<ko::KOIMSPacket>();
        answer->addCmdLine(packet->wsCmd(), packet->getSeqNum(), true, 1);
        answer->addHeader("Code", "200");
        for (const auto& [name, value] : m_headers) answer->addHeader(name, value);
        answer->addTextContent(m_body);
        callBack(answer, ko::Error());
    }
    void dispatchServerEvent(std::shared_ptr<ko::KOIMSEventImpl>) override { ++events; }
    int events = 0;

private:
    std::string m_body;
    std::vector<std::pair<std::string, std::string>> m_headers;
    Refuse m_refuse;
    std::uint32_t m_seq = 1;
};

}  // namespace kofuzz
