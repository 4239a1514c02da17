// The verify challenge, the nudge and the endpoint query over the IM link.
#include "Biz/IMS/KOIMSSecurityModules.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/LFCGzipUtility.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

namespace {

constexpr std::uint32_t kSecurityVersion2_0 = 2;
constexpr std::uint32_t kCmVersion1_0 = 1;
constexpr std::uint32_t kKoDNSVersion1_0 = 1;

}  // namespace

std::shared_ptr<KOIMSPacket> KOIMSSecurityObject::toPacketWithSeq(std::uint32_t seq, std::int64_t uid) const {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(KOIMSSecurityModule::kCommand, seq, false, kSecurityVersion2_0);
    packet->addHeader("method", "verify");
    if (friendUID > 0) packet->addLonglongHeader("friend", friendUID);
    packet->addLonglongHeader("uid", verifyCodeType == 1 ? 0 : uid);
    if (lid) packet->addHeader("lid", *lid);
    packet->addIntHeader("type", static_cast<std::uint32_t>(verifyCodeType));
    if (verifyCodeType == 11 && uid2 > 0) packet->addLonglongHeader("uid2", uid2);
    return packet;
}

std::pair<std::shared_ptr<KOIMSSecurityResult>, Error> KOIMSSecurityModule::readVerifyAnswer(
    const KOIMSPacket& answer) {
    auto result = std::make_shared<KOIMSSecurityResult>();
    Error error;
    const auto root = answerBodyRoot(answer, *result, "securityVerifyWithParam parse xml failed.", error);
    if (root) {
        result->url = root->attributeStringValueForName("v_url", "");
        result->time = root->attributeStringValueForName("v_time", "");
        result->period = root->attributeStringValueForName("v_period", "");
        result->code = root->attributeStringValueForName("v_code", "");
        return {result, Error()};
    }
    return {result, error};
}

void KOIMSSecurityModule::securityVerifyWithParam(const KOIMSSecurityObject& param, VerifyResult result) {
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("verify");
        if (result) result(nullptr, error);
        return;
    }
    auto packet = param.toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID());
    owner->sendPacket(
        packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (!result) return;
            if (error || !answer) return result(nullptr, error);
            auto [challenge, readError] = readVerifyAnswer(*answer);
            result(challenge, readError);
        });
}

KOIMSCmModule::KOIMSCmModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("blk", [this](const std::shared_ptr<KOIMSPacket>& packet) {
        auto notice = std::make_shared<KoIMSBlkNotifyObject>();
        notice->setAckCode(packet->getResponseCode());
        notice->uid = packet->getLonglongHeader("uid", 0);
        notice->from = packet->getLonglongHeader("from", 0);
        notice->sub_id = packet->getLonglongHeader("sub_id", 0);
        notice->chatType = packet->getIntHeader("type", 0);
        notice->to = packet->getLonglongHeader("to", 0);
        notice->from_sub = packet->getLonglongHeader("from_sub", 0);
        notice->to_sub = packet->getLonglongHeader("to_sub", 0);
        dispatchEvent(*packet, std::move(notice));
    });
}

void KOIMSCmModule::queryBlkWithParam(const KoIMSBlkRequestObject& param, ErrorResult result) {
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("blk");
        if (result) result(error);
        return;
    }
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, owner->getNextSeq(), false, kCmVersion1_0);
    packet->addHeader("method", "blk");
    packet->addLonglongHeader("uid", param.uid);
    packet->addLonglongHeader("from", param.from);
    packet->addLonglongHeader("sub_id", param.sub_id);
    packet->addIntHeader("type", static_cast<std::uint32_t>(param.chatType));
    packet->addLonglongHeader("to", param.to);
    packet->addLonglongHeader("from_sub", param.from_sub);
    packet->addLonglongHeader("to_sub", param.to_sub);
    owner->sendPacket(
        packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (result) result(errorOfAnswer(answer, error));
        });
}

const char* KOIMSKoDNSQueryRequest::getNetWorkType(std::int32_t status) {
    switch (status) {
        case 1:
            return "WIRED_LAN";
        case 2:
            return "WIFI";
        case -1:
            return "UNKNOWN";
        default:
            return "NO_NETWORK";
    }
}

KOIMSKoDNSModule::KOIMSKoDNSModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("refresh_notify", [this](const std::shared_ptr<KOIMSPacket>& packet) {
        dispatchEvent(*packet, std::any());
    });
    registerHandler("test_notify", [this](const std::shared_ptr<KOIMSPacket>& packet) {
        dispatchEvent(*packet, MiscHelper::objectFromJsonData(packet->getContent()));
    });
}

std::pair<std::optional<nlohmann::ordered_json>, Error> KOIMSKoDNSModule::decodeEndpointBody(
    std::string_view body) {
    const Error undecodable(kKOIMSKoDNSErrorDomain, kKOIMSKoDNSUndecodableCode,
                            "the endpoint data does not decode");
    const std::string packed = DataIMNET::base64Decoded(body);
    const auto inflated = LFCGzipUtility::ungzipData(packed, kKOIMSKoDNSMaxInflated);
    if (!inflated || inflated->empty()) return {std::nullopt, undecodable};
    auto object = MiscHelper::objectFromJsonData(*inflated);
    if (!object) return {std::nullopt, undecodable};
    if (object->is_object() && object->contains("updateTime") && !(*object)["updateTime"].is_null())
        return {std::move(object), Error()};
    KO_LOG(LogHelper::kWarning, "TCP拉取KoDNS失败:" + object->dump());
    int code = 0;
    if (object->is_object()) {
        const auto found = object->find("code");
        if (found != object->end()) {
            if (found->is_number())
                code = found->get<int>();
            else if (found->is_string())
                code = std::atoi(found->get<std::string>().c_str());
        }
    }
    return {std::nullopt, Error(kKOIMSKoDNSErrorDomain, code, "the endpoint data has no updateTime")};
}

void KOIMSKoDNSModule::queryKoDNSFromServer(const KOIMSKoDNSQueryRequest& param, EndpointResult callback) {
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("query_endpoints_testtasks");
        if (callback) callback(std::nullopt, error);
        return;
    }
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, owner->getNextSeq(), false, kKoDNSVersion1_0);
    packet->addHeader("method", "query_endpoints_testtasks");
    packet->addLonglongHeader("uid", owner->getCurrentUserID());
    packet->addLonglongHeader("update_time", param.updateTime);
    packet->addHeader("client_platform_id", "mac");
    packet->addHeader("client_type", "normal");
    packet->addHeader("network_type", KOIMSKoDNSQueryRequest::getNetWorkType(param.networkStatus));
    // addHeader leaves out an empty value; its value is stripped of line breaks.
    packet->addHeader("network_name", param.networkName);
    packet->addHeader("visible_ip", param.visibleIp);
    packet->addHeader("device", param.device);
    packet->addHeader("clientver", param.clientver);
    packet->addHeader("internal", param.internal);
    owner->sendPacket(packet, [callback = std::move(callback)](const std::shared_ptr<KOIMSPacket>& answer,
                                                               const Error& error) {
        if (!callback) return;
        if (error || !answer) return callback(std::nullopt, error);
        const std::int32_t code = answer->getResponseCode();
        if (code != kKOIMSSuccessCode) return callback(std::nullopt, Error(kKOIMSKoDNSErrorDomain, code));
        auto [data, decodeError] = decodeEndpointBody(answer->getContent());
        callback(data, decodeError);
    });
}

}  // namespace ko
