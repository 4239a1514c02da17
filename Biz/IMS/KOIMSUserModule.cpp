// The "user" requests, their answer readers and the "user" notifications.
#include "Biz/IMS/KOIMSUserModule.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSListMessages.h"
#include "Biz/IMS/KoIMSUserCommListChangeNotify.h"
#include "Biz/IMS/KoIMSUserKickoutResponse.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "platform/SerialQueue.h"

#include <condition_variable>
#include <mutex>

namespace ko {

namespace {

// What the completion gets beside the response when a body is no well-formed XML.
constexpr const char* kUserModuleXmlErrorDomain = "com.zanto.ko.xml";

Error userModuleMissingRequest(const char* operation) {
    return Error(kKOIMSModuleErrorDomain, -1, std::string(operation) + " without a request object");
}

// The answer body as XML: the root element, or nothing; `parserError` is set
// only when a body is there and does not parse.
std::optional<XmlElement> userModuleReadBody(const KOIMSPacket& answer, Error& parserError) {
    const auto text = answer.getTextContent();
    if (!text || text->empty()) return std::nullopt;
    auto root = XmlElement::elementFromString(*text);
    if (!root) parserError = Error(kUserModuleXmlErrorDomain, -1, "the answer body is no well-formed XML");
    return root;
}

void userModuleLog(const char* function, int line, const std::string& text) {
    LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag(function, line), text);
}

}  // namespace

KOIMSUserModule::KOIMSUserModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("kickout", [this](const std::shared_ptr<KOIMSPacket>& packet) { kickout(packet); });
    registerHandler("set_vip_notify2",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { set_vip_notify2(packet); });
    registerHandler("set_data_notify",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { set_data_notify(packet); });
    registerHandler("notify", [](const std::shared_ptr<KOIMSPacket>&) {});
    registerHandler("list_change",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { list_change(packet); });
}

Error KOIMSUserModule::bodyParseError(std::string_view operation, std::string_view domain) {
    const std::string reason = std::string(operation) + " parse xml failed.";
    return Error(std::string(domain), -1, reason, {{kKOIMSFailureReasonKey, reason}});
}

std::shared_ptr<KOIMSPacket> KOIMSUserModule::startPacket(const char* operation, bool hasParam,
                                                          std::uint32_t ver, const char* method,
                                                          const AckResult& result) {
    if (!hasParam) {
        if (result) result(nullptr, userModuleMissingRequest(operation));
        return nullptr;
    }
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError(method));
        return nullptr;
    }
    return koIMSUserPacket(kCommand, ver, method, owner->getNextSeq(), owner->getCurrentUserID());
}

void KOIMSUserModule::sendWithAck(const char* operation, std::shared_ptr<KOIMSPacket> packet, AckKind kind,
                                  AckResult result) {
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError(operation));
        return;
    }
    owner->sendPacket(std::move(packet), [kind, result = std::move(result)](
                                             const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) return result(nullptr, error);
        auto response = std::make_shared<KOIMSResponseObject>(*answer);
        Error outcome;
        if (kind == AckKind::kLoginReady && response->ackCode() != kKOIMSSuccessCode)
            outcome = Error(kLoginReadyErrorDomain, response->ackCode());
        result(response, outcome);
    });
}

void KOIMSUserModule::userSetWithParam(const std::shared_ptr<KoIMSUserSetRequest>& param, AckResult result) {
    auto packet = startPacket("userSetWithParam", param != nullptr, koIMSPackedVersion(2, 6), "set", result);
    if (!packet) return;
    auto user = XmlElement::elementWithName("user");
    auto account = user.addChild("account");
    for (const auto& [key, value] : param->params().items())
        account.addAttributeWithName(key, value.is_string() ? value.get<std::string>() : value.dump());
    packet->addTextContent(user.compactXMLString());
    sendWithAck("set", std::move(packet), AckKind::kPlain, std::move(result));
}

void KOIMSUserModule::userSetStatusWithParam(const std::shared_ptr<KoIMSUserSetStatusRequest>& param,
                                             AckResult result) {
    if (param && param->status() == KoIMSUserSetStatusRequest::kOfflineStatus) {
        userModuleLog(__PRETTY_FUNCTION__, __LINE__, "用户手动离线--->");
        if (result) result(nullptr, Error());
        return;
    }
    auto packet =
        startPacket("userSetStatusWithParam", param != nullptr, koIMSPackedVersion(2, 0), "set", result);
    if (!packet) return;
    auto user = XmlElement::elementWithName("user");
    user.addChild("account").addAttributeWithName("status",
                                                  koIMSStatusText(param->status(), param->statusRemark()));
    packet->addTextContent(user.compactXMLString());
    sendWithAck("set", std::move(packet), AckKind::kPlain, std::move(result));
}

void KOIMSUserModule::userLoginReadyWithParam(const std::shared_ptr<KoIMSLoginReadyRequest>& param,
                                              AckResult result) {
    auto packet = startPacket("userLoginReadyWithParam", param != nullptr, koIMSPackedVersion(3, 0),
                              "login_ready", result);
    if (!packet) return;
    auto login = XmlElement::elementWithName("login");
    auto user = login.addChild("user");
    user.addAttributeWithName("status", std::to_string(param->status()));
    user.addAttributeWithName("localeid", std::to_string(param->localeID()));
    user.addAttributeWithName("imversion", param->imversion());
    user.addAttributeWithName("pc_code", param->pcCode());
    user.addAttributeWithName("ability", std::to_string(param->ability()));
    packet->addTextContent(login.compactXMLString());
    sendWithAck("login_ready", std::move(packet), AckKind::kLoginReady, std::move(result));
}

void KOIMSUserModule::userQueryWithFields(const std::vector<std::string>& fields, QueryResult result) {
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError("query"));
        return;
    }
    KoIMSUserQueryRequest request;
    request.setQueryFields(fields);
    auto packet = request.toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID());
    owner->sendPacket(std::move(packet), [result = std::move(result)](
                                             const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) return result(nullptr, error);
        auto response = std::make_shared<KoIMSUserQueryResult>();
        response->setAckCode(answer->getResponseCode());
        Error parserError;
        const auto root = userModuleReadBody(*answer, parserError);
        if (root) {
            if (const auto account = root->elementForName("account"))
                response->getValueFromXMLElement(*account);
        } else {
            response->setError(bodyParseError("userQueryWithFields", kKOIMSModuleErrorDomain));
        }
        result(response, parserError);
    });
}

void KOIMSUserModule::userQueryStatusDataWithLastQtid(const std::string& lastQtid,
                                                      const std::string& deviceMd5, StatusDataResult result) {
    if (SerialQueue::currentLabel() == "dataQueue") {
        LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__PRETTY_FUNCTION__, __LINE__),
                                "query_status_data refused on dataQueue: its answers arrive there");
        if (result)
            result(nullptr, Error(kKOIMSModuleServerErrorDomain, -1,
                                  "query_status_data cannot wait on the queue that delivers its answers"));
        return;
    }
    auto response = std::make_shared<KoIMSUserQueryStatusDataResponse>();
    std::mutex lock;
    std::condition_variable condition;
    std::string token = StringHelper::ZTStringIsNil(lastQtid) ? std::string("1") : lastQtid;
    Error keptError;
    const std::string deviceId = Environment::getMacAddress();

    while (!StringHelper::ZTStringIsNil(token)) {
        const auto owner = client();
        if (!owner) {
            keptError = clientGoneError("query_status_data");
            break;
        }
        auto packet = koIMSUserPacket("query", 1, "query_status_data", owner->getNextSeq(), currentUserID());
        auto query = XmlElement::elementWithName("query");
        query.addAttributeWithName("qtid", token);
        query.addAttributeWithName("device_id", deviceId);
        query.addAttributeWithName("device_md5", deviceMd5);
        query.addAttributeWithName("client_ability", "1");
        packet->addTextContent(query.compactXMLString());
        packet->setType(KOIMSPacket::kPublicAccount);

        bool done = false;
        owner->sendPacket(
            std::move(packet), [&](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
                std::lock_guard guard(lock);
                token.clear();
                if (error || !answer) {
                    keptError = error ? error : Error(kKOIMSModuleServerErrorDomain, -1, "no answer");
                } else {
                    response->setAckCode(answer->getResponseCode());
                    Error parserError;
                    if (const auto root = userModuleReadBody(*answer, parserError)) {
                        response->getValueFromXMLElement(*root);
                        if (response->hasNext()) token = response->nextQtid().value_or("");
                    } else {
                        response->setError(
                            bodyParseError("userQueryStatusDataWithLastQtid", kKOIMSModuleServerErrorDomain));
                    }
                    keptError = parserError;
                }
                done = true;
                condition.notify_all();
            });
        std::unique_lock guard(lock);
        condition.wait(guard, [&] { return done; });
    }
    if (result) result(response, keptError);
}

void KOIMSUserModule::sendSelfWriting(const char* operation, const char* method,
                                      const std::shared_ptr<KOIMSObject>& param, AckResult result) {
    const auto owner = param ? client() : nullptr;
    if (!owner) {
        if (result) result(nullptr, param ? clientGoneError(method) : userModuleMissingRequest(operation));
        return;
    }
    sendWithAck(method, param->toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID()),
                AckKind::kPlain, std::move(result));
}

void KOIMSUserModule::userSetAbilityWithParam(const std::shared_ptr<KoIMSUserSetAbilityRequest>& param,
                                              AckResult result) {
    sendSelfWriting("userSetAbilityWithParam", "set_ability", param, std::move(result));
}

void KOIMSUserModule::userSetDeviceWithParam(const std::shared_ptr<KoIMSUserSetDeviceRequest>& param,
                                             AckResult result) {
    sendSelfWriting("userSetDeviceWithParam", "set_device", param, std::move(result));
}

void KOIMSUserModule::userKickoutWithParam(const std::shared_ptr<KoIMSUserKickoutRequest>& param,
                                           AckResult result) {
    auto packet =
        startPacket("userKickoutWithParam", param != nullptr, koIMSPackedVersion(1, 0), "kickout", result);
    if (!packet) return;
    auto kickout = XmlElement::elementWithName("kickout");
    kickout.addChild("user").addAttributeWithName("platform", std::to_string(param->platform()));
    packet->addTextContent(kickout.compactXMLString());
    sendWithAck("kickout", std::move(packet), AckKind::kPlain, std::move(result));
}

void KOIMSUserModule::userSetDataWithParam(const std::shared_ptr<KoIMSUserSetDataRequest>& param,
                                           AckResult result) {
    auto packet =
        startPacket("userSetDataWithParam", param != nullptr, koIMSPackedVersion(2, 1), "set_data", result);
    if (!packet) return;
    packet->addLonglongHeader("subid", 0);
    packet->addIntHeader("type", 1);
    packet->addIntHeader("platform", KOIMSObject::kFromPlatform);
    auto data = XmlElement::elementWithName("data");
    for (const auto& [name, value] : param->fields().items()) {
        auto field = data.addChild("field");
        field.addAttributeWithName("name", name);
        field.addAttributeWithName("value", value.is_string() ? value.get<std::string>() : value.dump());
    }
    packet->addTextContent(data.compactXMLString());
    sendWithAck("set_data", std::move(packet), AckKind::kPlain, std::move(result));
}

void KOIMSUserModule::userGetDataWithParam(const std::shared_ptr<KoIMSUserGetDataRequest>& param,
                                           GetDataResult result) {
    const AckResult failed = [&result](const std::shared_ptr<KOIMSResponseObject>&, const Error& error) {
        if (result) result(nullptr, error);
    };
    auto packet =
        startPacket("userGetDataWithParam", param != nullptr, koIMSPackedVersion(2, 1), "get_data", failed);
    if (!packet) return;
    packet->addLonglongHeader("subid", 0);
    packet->addIntHeader("platform", KOIMSObject::kFromPlatform);
    std::string names;
    for (std::size_t i = 0; i < param->fields().size(); ++i) names += (i ? ";" : "") + param->fields()[i];
    auto data = XmlElement::elementWithName("data");
    data.addAttributeWithName("field", names);
    packet->addTextContent(data.compactXMLString());

    const auto owner = client();
    if (!owner) return failed(nullptr, clientGoneError("get_data"));
    owner->sendPacket(std::move(packet), [result = std::move(result)](
                                             const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) return result(nullptr, error);
        auto response = std::make_shared<KoIMSUserGetDataResponse>();
        response->setAckCode(answer->getResponseCode());
        Error parserError;
        if (const auto root = userModuleReadBody(*answer, parserError)) {
            auto fileds = nlohmann::ordered_json::object();
            for (const auto& child : root->children()) {
                const auto name = child.attributeStringValueForName("name");
                const auto value = child.attributeStringValueForName("value");
                if (child.attributeStringValueForName("result") == "ok" && name && value)
                    fileds[*name] = *value;
            }
            response->setFileds(std::move(fileds));
        } else {
            response->setError(bodyParseError("userGetDataWithParam", kKOIMSModuleErrorDomain));
        }
        result(response, parserError);
    });
}

void KOIMSUserModule::userSetStickWithParam(const std::shared_ptr<KoIMSUserSetStickRequest>& param,
                                            AckResult result) {
    auto packet =
        startPacket("userSetStickWithParam", param != nullptr, koIMSPackedVersion(1, 1), "set_vip", result);
    if (!packet) return;
    packet->addIntHeader("vip_type", 1);
    auto info = XmlElement::elementWithName("vip_info");
    info.addAttributeWithName("chat_id", std::to_string(param->chatId()));
    info.addAttributeWithName("chat_type", std::to_string(param->chatType()));
    info.addAttributeWithName("is_set", param->isSet() ? "1" : "0");
    if (param->setTime() != 0) info.addAttributeWithName("set_time", std::to_string(param->setTime()));
    packet->addTextContent(info.compactXMLString());
    sendWithAck("set_vip", std::move(packet), AckKind::kPlain, std::move(result));
}

// --- Notifications -------------------------------------------------------------

namespace {

// The body of a notice that needs one, or nothing (logged as "<method> ...").
std::optional<XmlElement> userModuleNoticeBody(const KOIMSPacket& packet, const char* method,
                                               const char* function, int line) {
    const auto text = packet.getTextContent();
    if (!text || text->empty()) {
        userModuleLog(function, line, std::string(method) + " textContent empty");
        return std::nullopt;
    }
    auto root = XmlElement::elementFromString(*text);
    if (!root) userModuleLog(function, line, std::string(method) + " parse xml fail");
    return root;
}

}  // namespace

void KOIMSUserModule::kickout(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto notice = std::make_shared<KoIMSUserKickoutResponse>();
    notice->setAckCode(packet->getResponseCode());
    notice->setReason(packet->getIntHeader("reason", 0));
    notice->setFromPlatform(packet->getIntHeader("from_plat", 0));
    notice->setClearAcc(packet->getBoolHeader("clear_acc", false));
    dispatchEvent(*packet, notice);
}

void KOIMSUserModule::set_vip_notify2(const std::shared_ptr<KOIMSPacket>& packet) const {
    const auto root = userModuleNoticeBody(*packet, "set_vip_notify2", __PRETTY_FUNCTION__, __LINE__);
    if (!root) return;
    if (root->name() != "vip_info") return dispatchEvent(*packet, std::any());
    auto notice = std::make_shared<KoIMSSetStickNotifyResponse>();
    notice->setChatId(root->attributelonglongValueForName("chat_id", 0));
    notice->setChatType(root->attributeIntValueForName("chat_type", 0));
    notice->setIsSet(root->attributeBoolValueForName("is_set", false));
    notice->setSetTime(root->attributelonglongValueForName("set_time", 0));
    dispatchEvent(*packet, notice);
}

void KOIMSUserModule::set_data_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    const auto root = userModuleNoticeBody(*packet, "set_data_notify", __PRETTY_FUNCTION__, __LINE__);
    if (!root) return;
    if (root->name() != "data") return dispatchEvent(*packet, std::any());
    std::vector<std::shared_ptr<KoIMSUserSetDataField>> fields;
    for (const auto& child : root->children()) {
        auto field = std::make_shared<KoIMSUserSetDataField>();
        field->setFiledName(child.attributeStringValueForName("name", ""));
        field->setValue(child.attributeStringValueForName("value", ""));
        fields.push_back(std::move(field));
    }
    auto notice = std::make_shared<KoIMSUserSetDataNotify>();
    notice->setChangedFieldList(std::move(fields));
    dispatchEvent(*packet, notice);
}

// --- Common lists ----------------------------------------------------------------

template <typename Response>
void KOIMSUserModule::sendCommList(const char* operation, const char* method,
                                   const std::shared_ptr<KoIMSUserCommListRequestBase>& param,
                                   std::shared_ptr<Response> (*read)(const KOIMSPacket& answer),
                                   ListResult<Response> result) {
    const auto owner = param ? client() : nullptr;
    if (!owner) {
        const auto error = param ? clientGoneError(method) : userModuleMissingRequest(operation);
        if (result) result(nullptr, error);
        return;
    }
    auto packet = koIMSUserPacket(kCommand, koIMSPackedVersion(1, 0), method, owner->getNextSeq(),
                                  owner->getCurrentUserID());
    packet->addTextContent(param->bodyXML());
    owner->sendPacket(std::move(packet), [read, result = std::move(result)](
                                             const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) return result(nullptr, error);
        result(read(*answer), Error());
    });
}

void KOIMSUserModule::userCommListAppendWithParam(
    const std::shared_ptr<KoIMSUserCommListAppendRequest>& param,
    ListResult<KoIMSUserCommListAppendResponse> result) {
    sendCommList("userCommListAppendWithParam", "list_append", param, &koIMSReadListAppendAnswer,
                 std::move(result));
}

void KOIMSUserModule::userCommListModifyWithParam(
    const std::shared_ptr<KoIMSUserCommListModifyRequest>& param,
    ListResult<KoIMSUserCommListModifyResponse> result) {
    sendCommList("userCommListModifyWithParam", "list_item_modify", param, &koIMSReadListModifyAnswer,
                 std::move(result));
}

void KOIMSUserModule::userCommListDeleteWithParam(
    const std::shared_ptr<KoIMSUserCommListDeleteRequest>& param,
    ListResult<KoIMSUserCommListDeleteResponse> result) {
    sendCommList("userCommListDeleteWithParam", "list_item_delete", param, &koIMSReadListDeleteAnswer,
                 std::move(result));
}

void KOIMSUserModule::userCommListSyncWithParam(const std::shared_ptr<KoIMSUserCommListSyncRequest>& param,
                                                ListResult<KoIMSUserCommListSyncResponse> result) {
    sendCommList("userCommListSyncWithParam", "list_sync", param, &koIMSReadListSyncAnswer,
                 std::move(result));
}

void KOIMSUserModule::list_change(const std::shared_ptr<KOIMSPacket>& packet) const {
    const auto root = userModuleNoticeBody(*packet, "list_change", __PRETTY_FUNCTION__, __LINE__);
    if (!root) return;
    if (root->name() != "list") return dispatchEvent(*packet, std::any());
    auto notice = std::make_shared<KoIMSUserCommListChangeNotify>();
    notice->setListType(root->attributeIntValueForName("list_type", 0));
    notice->setFlag(root->attributelonglongValueForName("flag", 0));
    dispatchEvent(*packet, notice);
}

}  // namespace ko
