// The module frame: handler table, request sending and answer mapping shared
// by every protocol module.
#include "Biz/IMS/KOIMSMoudle.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

KOIMSMoudle::KOIMSMoudle(std::weak_ptr<IKOIMSClient> client) : m_client(std::move(client)) {}

std::int64_t KOIMSMoudle::currentUserID() const {
    const auto owner = client();
    return owner ? owner->getCurrentUserID() : 0;
}

void KOIMSMoudle::registerHandler(std::string method, NotificationHandler handler) {
    m_handlers[std::move(method)] = std::move(handler);
}

bool KOIMSMoudle::respondsToMethod(std::string_view method) const {
    return m_handlers.find(method) != m_handlers.end();
}

bool KOIMSMoudle::handleNotification(const std::shared_ptr<KOIMSPacket>& packet) const {
    if (!packet) return false;
    const auto method = packet->getHeader("method");
    if (!method) return false;
    const auto handler = m_handlers.find(*method);
    if (handler == m_handlers.end()) return false;
    handler->second(packet);
    return true;
}

Error KOIMSMoudle::errorForResponseCode(std::int32_t code) {
    return Error(kKOIMSModuleErrorDomain, code, "the server answered " + std::to_string(code));
}

Error KOIMSMoudle::parseError(std::string_view requestName, std::string_view domain) {
    const std::string reason = "cannot read the answer of " + std::string(requestName);
    return Error(std::string(domain), -1, reason, {{kKOIMSFailureReasonKey, reason}});
}

Error KOIMSMoudle::bodyReadError(std::string_view reason) {
    return Error(kKOIMSModuleErrorDomain, -1, std::string(reason), {{kKOIMSFailureReasonKey, reason}});
}

std::optional<XmlElement> KOIMSMoudle::answerBodyRoot(const KOIMSPacket& answer,
                                                      KOIMSResponseObject& response, std::string_view reason,
                                                      Error& completionError) {
    response.setAckCode(answer.getResponseCode());
    const auto body = answer.getTextContent();
    auto root = body ? XmlElement::elementFromString(*body) : std::nullopt;
    if (!root) {
        const Error error = bodyReadError(reason);
        response.setError(error);
        if (body) completionError = error;
    }
    return root;
}

Error KOIMSMoudle::errorOfAnswer(const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
    if (error) return error;
    const std::int32_t code = answer ? answer->getResponseCode() : -1;
    return code == kKOIMSSuccessCode ? Error() : errorForResponseCode(code);
}

Error KOIMSMoudle::clientGoneError(std::string_view request) {
    LogHelper::logWithLevel(LogHelper::kWarning, LogHelper::tag(__func__, __LINE__),
                            "IM client gone, not sent: " + std::string(request));
    return Error(kKOIMSServerErrorDomain, kKOIMSLinkDownErrorCode, "IM client gone");
}

void KOIMSMoudle::dispatchEvent(const KOIMSPacket& packet, std::any data) const {
    const auto owner = client();
    if (!owner) return;
    owner->dispatchServerEvent(std::make_shared<KOIMSEventImpl>(
        packet.wsCmd(), packet.getStringHeader("method", ""), std::move(data)));
}

std::shared_ptr<KOIMSPacket> KOIMSMoudle::answerPacketFor(const KOIMSPacket& request, std::uint32_t ver) {
    auto answer = std::make_shared<KOIMSPacket>();
    answer->addCmdLine(request.wsCmd(), request.getSeqNum(), true, ver);
    answer->addHeader("method", request.getStringHeader("method", ""));
    answer->addIntHeader("code", kKOIMSSuccessCode);
    return answer;
}

}  // namespace ko
