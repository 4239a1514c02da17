// Box requests, device-event requests with their pending answers, and the
// terminals' notices.
#include "Biz/IMS/KoIMDeviceModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/TimeoutableCallback.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/Environment.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "platform/OperationQueue.h"

#include <cstdlib>

namespace ko {

namespace {

constexpr int kDeviceQueueWidth = 64;
constexpr std::uint64_t kDeviceFailure = 500;

std::shared_ptr<KOIMSPacket> deviceModulePacket(std::uint32_t seq, std::uint32_t ver,
                                                const std::string& token) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(KoIMDeviceModule::kCommand, seq, false, ver);
    packet->addHeader("method", "event");
    packet->addHeader("auth_token", token);  // left out when empty
    packet->endHeader();
    return packet;
}

// The element with a separate closing tag, as a plain writer puts an empty element.
std::string deviceModulePlainXml(const XmlElement& element) {
    std::string text = element.compactXMLString();
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "/>") == 0)
        text.replace(text.size() - 2, 2, "></" + element.name() + ">");
    return text;
}

std::int64_t deviceModuleInteger(const XmlElement& element, std::string_view name) {
    const auto text = element.attributeStringValueForName(name);
    return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

}  // namespace

// --- Box request ------------------------------------------------------------------

std::shared_ptr<KoIMSKoboxCallRequest> KoIMSKoboxCallRequest::requestWithDeviceType(
    std::uint64_t deviceType, std::uint64_t funcId, std::uint64_t funcType, std::vector<std::int64_t> uids,
    std::vector<std::string> phones, std::string authToken) {
    auto request = std::make_shared<KoIMSKoboxCallRequest>();
    request->deviceType = deviceType;
    request->funcId = funcId;
    request->funcType = funcType;
    request->uids = std::move(uids);
    request->phones = std::move(phones);
    request->authToken = std::move(authToken);
    return request;
}

std::shared_ptr<KOIMSPacket> KoIMSKoboxCallRequest::getRequestPacketWithClient(std::uint32_t seq) const {
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["imids"] = uids;
    data["phones"] = phones;
    auto element = XmlElement::elementWithName("device");
    element.addAttributeWithName("type", std::to_string(deviceType));
    element.addAttributeWithName("func_id", std::to_string(funcId));
    element.addAttributeWithName("func_type", std::to_string(funcType));
    element.addAttributeWithName("data", MiscHelper::jsonStringFromObject(data));
    auto packet = deviceModulePacket(seq, koIMSPackedVersion(2, 0), authToken);
    packet->addTextContent(deviceModulePlainXml(element));
    return packet;
}

// --- Parsing ------------------------------------------------------------------------

std::optional<nlohmann::ordered_json> KoIMSKoDeviceResponse::decodeFuncDataString(std::string_view text) {
    auto object = MiscHelper::objectFromJsonString(DataIMNET::base64Decoded(text));
    if (!object || !object->is_object()) return std::nullopt;
    return object;
}

std::shared_ptr<KoBMDeviceEventNotify> KoIMSKoDeviceResponse::parseEventNotify(
    const KoIMSKoDeviceResponse& response, const XmlElement& deviceXMLNode) {
    auto notify = std::make_shared<KoBMDeviceEventNotify>();
    notify->funcId = response.funcId;
    notify->authToken = response.authToken;
    notify->deviceType = response.deviceType;
    notify->responseType = static_cast<std::uint64_t>(response.res_code);
    notify->errorMsg = response.res_message;
    notify->fromUid = deviceXMLNode.attributelonglongValueForName("func_fromuid", 0);
    const auto data = deviceXMLNode.attributeStringValueForName("data", "");
    if (!data.empty()) {
        notify->eventData = decodeFuncDataString(data);
        if (!notify->eventData) notify->eventDataString = DataIMNET::base64Decoded(data);
    }
    for (const auto& child : deviceXMLNode.children()) {
        auto info = std::make_shared<KoBMDeviceEventFuncInfo>();
        info->funcId = static_cast<std::uint64_t>(deviceModuleInteger(child, "func_id"));
        info->funcName = child.attributeStringValueForName("func_name", "");
        info->funcI18nName = child.attributeStringValueForName("func_i18n_name", "");
        const auto funcData = child.attributeStringValueForName("data", "");
        if (!funcData.empty()) info->funcData = decodeFuncDataString(funcData);
        notify->funcList.push_back(std::move(info));
    }
    return notify;
}

std::shared_ptr<KoIMSKoDeviceResponse> KoIMSKoDeviceResponse::responseWithPacket(
    const KOIMSPacket& packet, std::optional<bool> chinese) {
    auto response = std::make_shared<KoIMSKoDeviceResponse>();
    response->setAckCode(packet.getResponseCode());
    response->method = packet.getStringHeader("method", "");
    response->authToken = packet.getStringHeader("auth_token", "");
    response->headerCode = packet.getLonglongHeader("code", 0);
    const auto text = packet.getTextContent();
    if (!text || text->empty()) return response;
    const auto element = XmlElement::elementFromString(*text);
    if (!element) return nullptr;
    response->deviceType = static_cast<std::uint32_t>(element->attributeIntValueForName("type"));
    response->funcId = static_cast<std::uint32_t>(element->attributeIntValueForName("func_id"));
    response->funcType = static_cast<std::uint32_t>(element->attributeIntValueForName("func_type"));
    // A sequence number is unsigned: read wide so numbers past 2^31 survive.
    response->funcSeq = static_cast<std::uint32_t>(deviceModuleInteger(*element, "func_seq"));
    response->res_code = deviceModuleInteger(*element, "res_code");
    const bool simplifiedChinese = chinese.value_or(Environment::getCurrentLanguage() == 1);
    response->res_message =
        element->attributeStringValueForName(simplifiedChinese ? "res_msg" : "res_i18n_msg", "");
    if (response->deviceType == 3) response->eventNotify = parseEventNotify(*response, *element);
    return response;
}

// --- Module -----------------------------------------------------------------------

KoIMDeviceModule::KoIMDeviceModule(std::weak_ptr<IKOIMSClient> client, Options options)
    : KOIMSMoudle(std::move(client)),
      m_callBackDispatchQueue(std::make_shared<OperationQueue>(kCallBackQueueName, kDeviceQueueWidth)),
      m_clock(std::move(options.clock)),
      m_strings(std::move(options.strings)) {
    registerHandler("event_notify", [this](const auto& packet) { event_notify(packet); });
}

KoIMDeviceModule::~KoIMDeviceModule() {
    // Pending time-outs hold the table weakly; let those already posted finish.
    m_callBackDispatchQueue->waitUntilAllOperationsAreFinished();
}

std::string KoIMDeviceModule::localized(const std::string& key) const {
    return m_strings ? m_strings->localizedString(key) : key;
}

std::optional<Error> KoIMDeviceModule::getErrorFromResponseCode(std::int64_t code) const {
    struct Row {
        std::int64_t code;
        const char* key;
        int errorCode;
    };
    static constexpr Row kTable[] = {
        {10001, "KOBOX_SERVER_EXCEPTION", 10001},
        {10281, "KOBOX_PARTIAL_SUCCESS", 10281},
        {15001, "KOBOX_BUSY", 15001},
        {16001, "KOBOX_BUSY", 15001},
        {15002, "KOBOX_NON_EMPLOYEES", 15002},
        {15004, "KOBOX_CANNOT_CALL_SELF", 15004},
    };
    if (code == kKOIMSSuccessCode) return std::nullopt;
    for (const auto& row : kTable)
        if (row.code == code) return Error(localized(row.key), row.errorCode);
    return Error(localized("KOBOX_SERVER_EXCEPTION"), static_cast<int>(kDeviceFailure));
}

void KoIMDeviceModule::createAudioChatUseKoboxWithRequest(const KoIMSKoboxCallRequest& request,
                                                          BoxResult result) {
    sendBoxRequest(request, std::move(result));
}

void KoIMDeviceModule::checkKoBoxStatusWithRequest(const KoIMSKoboxCallRequest& request, BoxResult result) {
    sendBoxRequest(request, std::move(result));
}

void KoIMDeviceModule::sendBoxRequest(const KoIMSKoboxCallRequest& request, BoxResult result) {
    const Error linkError(localized("KOBOX_SERVER_EXCEPTION"), 1, kBoxFailureReason,
                          {{kKOIMSFailureReasonKey, kBoxFailureReason}});
    const auto owner = client();
    if (!owner) {
        clientGoneError("device");
        if (result) result(nullptr, linkError);
        return;
    }
    auto packet = request.getRequestPacketWithClient(owner->getNextSeq());
    KOIMSPacketCallback done;
    if (result) {
        // The table's texts are captured now: the module may be gone when the answer comes.
        std::map<std::int64_t, Error> errors;
        for (const std::int64_t code : {10001, 10281, 15001, 16001, 15002, 15004, 0})
            errors.emplace(code, *getErrorFromResponseCode(code));
        done = [result = std::move(result), linkError, errors = std::move(errors)](
                   const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (error || !answer) return result(nullptr, linkError);
            auto response = KoIMSKoDeviceResponse::responseWithPacket(*answer);
            const std::int64_t code = response ? response->headerCode : 0;
            if (code == kKOIMSSuccessCode) return result(response, Error());
            const auto known = errors.find(code);
            result(nullptr, known != errors.end() ? known->second : errors.at(0));
        };
    }
    owner->sendPacket(std::move(packet), std::move(done));
}

std::shared_ptr<KOIMSPacket> KoIMDeviceModule::deviceEventPacket(const KoBMDeviceEventRequest& request,
                                                                 std::uint32_t seq, std::int64_t fromUid) {
    auto element = XmlElement::elementWithName("device");
    element.addAttributeWithName("type", std::to_string(request.deviceType));
    element.addAttributeWithName("func_id", std::to_string(request.funcId));
    element.addAttributeWithName("func_type", std::to_string(request.funcType));
    element.addAttributeWithName("func_seq", std::to_string(seq));
    element.addAttributeWithName("func_fromuid", std::to_string(fromUid));
    if (request.requestData)
        element.addAttributeWithName(
            "data", DataIMNET::base64Encoded(MiscHelper::jsonStringFromObject(*request.requestData)));
    auto packet = deviceModulePacket(seq, koIMSPackedVersion(3, 0), request.authToken);
    packet->addTextContent(element.compactXMLString());
    return packet;
}

std::shared_ptr<KoBMDeviceResponseObject> KoIMDeviceModule::failureRecord() {
    auto record = std::make_shared<KoBMDeviceResponseObject>();
    record->responseType = kDeviceFailure;
    return record;
}

std::shared_ptr<KoIMDeviceModule::Pending> KoIMDeviceModule::SendingCache::take(std::uint32_t seq) {
    std::lock_guard guard(lock);
    const auto found = entries.find(seq);
    if (found == entries.end()) return nullptr;
    auto pending = std::move(found->second);
    entries.erase(found);
    return pending;
}

std::size_t KoIMDeviceModule::pendingCount() const {
    std::lock_guard guard(m_deviceSendingCache->lock);
    return m_deviceSendingCache->entries.size();
}

void KoIMDeviceModule::waitForTimeouts() const {
    m_callBackDispatchQueue->waitUntilAllOperationsAreFinished();
}

void KoIMDeviceModule::cacheDeviceCallBack(DeviceCallback callback, const KOIMSPacket& packet) {
    const std::uint32_t seq = packet.getSeqNum();
    // The time-out calls only when it is the one that takes the entry out.
    auto timeout = TimeoutableCallback::create(
        [cache = std::weak_ptr<SendingCache>(m_deviceSendingCache), seq](const std::shared_ptr<KOIMSPacket>&,
                                                                         const Error&) {
            const auto table = cache.lock();
            if (!table) return;
            if (const auto pending = table->take(seq)) pending->callback(failureRecord());
        },
        m_clock);
    timeout->setSeq(seq);
    timeout->setCallbackQueue(m_callBackDispatchQueue);
    timeout->setTimeoutLength(packet.timeoutLength());
    {
        std::lock_guard guard(m_deviceSendingCache->lock);
        m_deviceSendingCache->entries[seq] = std::make_shared<Pending>(Pending{std::move(callback), timeout});
    }
    timeout->startTimeout();
}

void KoIMDeviceModule::koDeviceEventRequest(const KoBMDeviceEventRequest& request, DeviceCallback callback) {
    const auto owner = client();
    if (!owner) {
        clientGoneError("device event");
        if (callback) callback(failureRecord());
        return;
    }
    const std::uint32_t seq = owner->getNextSeq();
    auto packet = deviceEventPacket(request, seq, owner->getCurrentUserID());
    KOIMSPacketCallback done;
    if (callback) {
        cacheDeviceCallBack(std::move(callback), *packet);
        done = [cache = std::weak_ptr<SendingCache>(m_deviceSendingCache), seq](
                   const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (!error && answer && answer->getResponseCode() == kKOIMSSuccessCode) return;
            const auto table = cache.lock();
            if (!table) return;
            // Taking the entry out also cancels its time-out.
            if (const auto pending = table->take(seq)) pending->callback(failureRecord());
        };
    }
    owner->sendPacket(std::move(packet), std::move(done));
}

bool KoIMDeviceModule::processEventNotifyCallBack(const KoIMSKoDeviceResponse& response) {
    const auto pending = m_deviceSendingCache->take(response.funcSeq);
    if (!pending) return false;
    pending->callback(response.eventNotify);
    return true;
}

void KoIMDeviceModule::event_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    auto response = KoIMSKoDeviceResponse::responseWithPacket(*packet);
    if (!response) {
        dispatchEvent(*packet, std::any());
        return;
    }
    if (processEventNotifyCallBack(*response)) return;
    if (response->res_code != kKOIMSSuccessCode && !response->res_message.empty())
        response->setError(Error(response->res_message, static_cast<int>(response->res_code)));
    else
        response->setError(getErrorFromResponseCode(response->res_code));
    dispatchEvent(*packet, std::move(response));
}

}  // namespace ko
