// The event and app-center requests and notices.
#include "Biz/IMS/KOIMSEventModule.h"

#include "Biz/IMS/KOIMSEventRecords.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "platform/WorkerPool.h"

#include <string>

namespace ko {

namespace {

constexpr std::uint32_t kEventModuleVersion = koIMSPackedVersion(1, 0);

// The body shared by "event" and "event_request".
void eventModuleBody(KOIMSPacket& packet, const KOIMSEventFields& fields) {
    auto element = XmlElement::elementWithName("event");
    element.addAttributeWithName("source", fields.source.value_or(""));
    element.addAttributeWithName("type", fields.type.value_or(""));
    element.addAttributeWithName("key", fields.key.value_or(""));
    packet.addTextContent(element.compactXMLString());
    if (fields.chatType == kKOIMSPublicAccountChatType) packet.setType(KOIMSPacket::kPublicAccount);
}

void eventModuleUserHeaders(KOIMSPacket& packet, const char* method, std::int64_t uid, std::int64_t to) {
    packet.addHeader("method", method);
    packet.addIntHeader("xp-type", 1);
    packet.addLonglongHeader("uid", uid);
    packet.addLonglongHeader("from", uid);
    packet.addLonglongHeader("to", to);
}

}  // namespace

KOIMSEventModule::KOIMSEventModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("event_request", [this](const auto& packet) { event_request(packet); });
    registerHandler("event_notify", [this](const auto& packet) { event_notify(packet); });
    registerHandler("session_event_notify", [this](const auto& packet) { session_event_notify(packet); });
    registerHandler("appcenter_notify", [this](const auto& packet) { appcenter_notify(packet); });
    registerHandler("appcenter_read_ack_notify",
                    [this](const auto& packet) { appcenter_read_ack_notify(packet); });
}

// --- Packets -----------------------------------------------------------------------

std::shared_ptr<KOIMSPacket> KOIMSEventModule::eventPacket(const KOIMSEventEventObject& obj,
                                                           std::uint32_t seq, std::int64_t uid) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, seq, false, kEventModuleVersion);
    eventModuleUserHeaders(*packet, "event", uid, obj.fields.toUID);
    if (obj.fields.sourceFrom && !obj.fields.sourceFrom->empty())
        packet->addHeader("source_from", *obj.fields.sourceFrom);
    packet->endHeader();
    eventModuleBody(*packet, obj.fields);
    return packet;
}

std::shared_ptr<KOIMSPacket> KOIMSEventModule::eventRequestPacket(const KOIMSEventRequestObject& obj,
                                                                  std::uint32_t seq, std::int64_t uid) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, seq, false, kEventModuleVersion);
    eventModuleUserHeaders(*packet, "event_request", uid, obj.fields.toUID);
    packet->addLonglongHeader("time", obj.fields.time);
    packet->addLonglongHeader("basemsgid", obj.fields.baseMsgID);
    packet->addLonglongHeader("type", obj.fields.chatType);
    packet->addLonglongHeader("s_basemsgid", obj.fields.s_baseMsgID);
    packet->endHeader();
    eventModuleBody(*packet, obj.fields);
    return packet;
}

std::shared_ptr<KOIMSPacket> KOIMSEventModule::readAckPacket(const KOIMSEventAppCenterReadAckObjects& obj,
                                                             std::uint32_t seq) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kAppCenterCommand, seq, false, kEventModuleVersion);
    packet->addHeader("method", "appcenter_read_ack");
    packet->endHeader();
    auto root = XmlElement::elementWithName("appcenter_read_ack");
    for (const auto& entry : obj.AppCenters) {
        auto ack = root.addChild("ack");
        ack.addAttributeWithName("from", std::to_string(entry.from));
        ack.addAttributeWithName("to", std::to_string(entry.to));
        ack.addAttributeWithName("last_read", std::to_string(entry.lastRead));
        ack.addAttributeWithName("corpid", std::to_string(entry.corpID));
        if (entry.gid > 0) {
            ack.addAttributeWithName("gid", std::to_string(entry.gid));
            ack.addAttributeWithName("groupcontact_unread_count",
                                     std::to_string(entry.groupcontact_unread_count));
            ack.addAttributeWithName("groupcontact_last_read", std::to_string(entry.groupcontact_last_read));
        }
        if (entry.unread_count >= 0)
            ack.addAttributeWithName("unread_count", std::to_string(entry.unread_count));
    }
    packet->addTextContent(root.compactXMLString());
    return packet;
}

std::shared_ptr<KOIMSPacket> KOIMSEventModule::statusQueryPacket(std::uint32_t seq) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kAppCenterCommand, seq, false, kEventModuleVersion);
    packet->addHeader("method", "get_latest_appcenters");
    packet->addHeader("count", "80");
    packet->endHeader();
    return packet;
}

std::shared_ptr<KOIMSResponseObject> KOIMSEventModule::statusResponse(const KOIMSPacket& answer,
                                                                      Error& parseError) {
    auto response = std::make_shared<KOIMSResponseObject>();
    response->setAckCode(answer.getResponseCode());
    const auto text = answer.getTextContent();
    const bool hasBody = text && !text->empty();
    const auto root = hasBody ? XmlElement::elementFromString(*text) : std::nullopt;
    if (root) {
        std::vector<std::any> data;
        for (auto& status : KoIMSAppCenterAppStatus::listFromRoot(*root))
            data.emplace_back(std::move(status));
        response->setData(std::move(data));
        parseError = Error();
        return response;
    }
    response->setError(Error(kKOIMSModuleServerErrorDomain, -1, kStatusParseFailure,
                             {{kKOIMSFailureReasonKey, kStatusParseFailure}}));
    // The reader's own complaint, only when there was something to read.
    parseError = hasBody ? Error("XMLParser", -1, "the answer body is no XML document") : Error();
    return response;
}

// --- Requests ----------------------------------------------------------------------

void KOIMSEventModule::sendEventEventWithObj(std::shared_ptr<const KOIMSEventEventObject> obj,
                                             KOIMSPacketCallback result) {
    WorkerPool::shared().post([owner = client(), obj = std::move(obj), result = std::move(result)] {
        if (!owner || !obj) {
            if (result) result(nullptr, clientGoneError("event"));
            return;
        }
        owner->sendPacket(eventPacket(*obj, owner->getNextSeq(), owner->getCurrentUserID()), result);
    });
}

void KOIMSEventModule::sendEventRequestWithObj(const KOIMSEventRequestObject& obj,
                                               KOIMSPacketCallback result) {
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError("event_request"));
        return;
    }
    owner->sendPacket(eventRequestPacket(obj, owner->getNextSeq(), owner->getCurrentUserID()),
                      std::move(result));
}

void KOIMSEventModule::sendReadAckWithObj(std::shared_ptr<const KOIMSEventAppCenterReadAckObjects> obj,
                                          KOIMSPacketCallback result) {
    WorkerPool::shared().post([owner = client(), obj = std::move(obj), result = std::move(result)] {
        if (!owner || !obj) {
            if (result) result(nullptr, clientGoneError("appcenter_read_ack"));
            return;
        }
        owner->sendPacket(readAckPacket(*obj, owner->getNextSeq()), result);
    });
}

void KOIMSEventModule::appCenterQueryAppStatusWithResult(StatusResult result) {
    WorkerPool::shared().post([owner = client(), result = std::move(result)] {
        if (!owner) {
            if (result) result(nullptr, clientGoneError("get_latest_appcenters"));
            return;
        }
        owner->sendPacket(statusQueryPacket(owner->getNextSeq()),
                          [result](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
                              if (!result) return;
                              if (error || !answer) return result(nullptr, error);
                              Error parseError;
                              auto response = statusResponse(*answer, parseError);
                              result(response, parseError);
                          });
    });
}

// --- Notices -----------------------------------------------------------------------

void KOIMSEventModule::event_request(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto record = std::make_shared<KOIMSEventRequestObject>();
    record->updateEventRequestFromPacket(*packet);
    if (record->fields.chatType == kKOIMSPublicAccountChatType) dispatchEvent(*packet, std::move(record));
}

void KOIMSEventModule::event_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto record = std::make_shared<KOIMSEventNotifyObject>();
    record->updateEventNotifyFromPacket(*packet);
    if (record->fields.chatType == kKOIMSPublicAccountChatType) dispatchEvent(*packet, std::move(record));
}

void KOIMSEventModule::session_event_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto record = std::make_shared<KOIMSSessionEventNotifyObject>();
    record->updateSessionEventFromPacket(*packet);
    if (record->chatType == kKOIMSPublicAccountChatType) dispatchEvent(*packet, std::move(record));
}

void KOIMSEventModule::appcenter_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto record = std::make_shared<KOIMSEventAppCenterObjects>();
    record->updateEventNotifyFromPacket(*packet);
    dispatchEvent(*packet, std::move(record));
}

void KOIMSEventModule::appcenter_read_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto record = std::make_shared<KOIMSEventAppCenterReadAckObjects>();
    record->updateEventNotifyFromPacket(*packet);
    dispatchEvent(*packet, std::move(record));
}

}  // namespace ko
