// Profile queries and notifications, presence and the signed-in devices.
#include "Biz/IMS/KOIMSContactModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSValueText.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

namespace {

constexpr std::uint32_t kContactVersion1_0 = 1;
constexpr std::uint32_t kContactVersion3_0 = 3;
constexpr std::uint32_t kContactVersion4_0 = 4;
constexpr std::int32_t kContactOwnPlatform = 4;

template <typename Values>
std::string contactModuleJoin(const Values& values) {
    std::string text;
    for (const auto& value : values) {
        if (!text.empty()) text += ';';
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(value)>>) {
            text += std::to_string(value);
        } else {
            text += value;
        }
    }
    return text;
}

std::shared_ptr<KOIMSPacket> contactModulePacket(std::uint32_t seq, std::uint32_t ver, const char* method,
                                                 std::int64_t uid) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(KOIMSContactModule::kCommand, seq, false, ver);
    packet->addHeader("method", method);
    packet->addLonglongHeader("uid", uid);
    return packet;
}

template <typename Response, typename Read>
void contactModuleSend(const std::shared_ptr<IKOIMSClient>& owner, std::shared_ptr<KOIMSPacket> packet,
                       KOIMSContactModule::Result<Response> result, Read read) {
    owner->sendPacket(std::move(packet), [result = std::move(result), read](
                                             const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) {
            KO_LOG(LogHelper::kDebug, "------contactQureyWithParam-----(null),,," + error.describe() + ",,,");
            return result(nullptr, error);
        }
        auto [response, readError] = read(*answer);
        result(response, readError);
    });
}

}  // namespace

const std::vector<std::string>& KOIMSConQueryObject::defaultQueryFields() {
    static const std::vector<std::string> fields = {
        "zantoid",        "status",          "nickname",     "personal_comment",  "head",
        "name",           "birthday",        "sex",          "team_id",           "cli_type",
        "friendly_level", "friend_relation", "zantoer_info", "friendee_relation", "corp_relation"};
    return fields;
}

std::shared_ptr<KOIMSPacket> KOIMSConQueryObject::toPacketWithSeq(std::uint32_t seq, std::int64_t uid) const {
    auto packet = contactModulePacket(seq, kContactVersion4_0, "query", uid);
    XmlElement query = XmlElement::elementWithName("query");
    query.addAttributeWithName(
        "fields",
        contactModuleJoin(queryFields && !queryFields->empty() ? *queryFields : defaultQueryFields()));
    if (uids) query.addAttributeWithName("id", contactModuleJoin(*uids));
    if (timestamps) {
        const std::string joined = contactModuleJoin(*timestamps);
        if (!joined.empty()) query.addAttributeWithName("timestamp", joined);
    }
    if (phones) {
        query.addAttributeWithName("is_phone", phones->empty() ? "false" : "true");
        query.addAttributeWithName("phones", contactModuleJoin(*phones));
    }
    if (zantoid) {
        query.addAttributeWithName("is_uname", "true");
        query.addAttributeWithName("zantoid", contactModuleJoin(*zantoid));
    }
    if (shouldQueryMonicker) query.addChild("item").addAttributeWithName("biz_type", "1");
    packet->addTextContent(query.compactXMLString());
    return packet;
}

std::optional<std::string> KoIMSContactResult::monickerString(const XmlElement& element) {
    KO_LOG(LogHelper::kDebug, "monickerString is:" + element.compactXMLString());
    for (const auto& child : element.children()) {
        const auto data = child.attributeStringValueForName("biz_data");
        if (child.attributeStringValueForName("biz_type") == "1" &&
            child.attributeStringValueForName("biz_id") == "1" && data && !data->empty())
            return data;
    }
    return element.attributeStringValueForName("monicker");
}

void KoIMSContactResult::getValueFromXMLElement(const XmlElement& e) {
    const auto u32 = [&e](std::string_view name) {
        return static_cast<std::uint32_t>(e.attributelonglongValueForName(name, 0));
    };
    imid = e.attributelonglongValueForName("imid", 0);
    zantoid = e.attributeStringValueForName("zantoid");
    setTimestamp(e.attributelonglongValueForName("timestamp", 0));
    status = e.attributeIntValueForName("status", 0);
    personal_comment = e.attributeStringValueForName("personal_comment");
    nickname = e.attributeStringValueForName("nickname");
    monicker = monickerString(e);
    head = e.attributeStringValueForName("head");
    has_camera = e.attributeStringValueForName("has_camera")
                     ? e.attributeBoolValueForName("has_camera", false)
                     : e.attributeBoolValueForName("camera", false);
    is_ipad = e.attributeBoolValueForName("is_ipad", false);
    platform = e.attributeIntValueForName("platform", 0);
    friendly_level = e.attributeIntValueForName("friendly_level", 0);
    name = e.attributeStringValueForName("name");
    homepage = e.attributeStringValueForName("homepage");
    birthday = e.attributeStringValueForName("birthday");
    personal_desc = e.attributeStringValueForName("personal_desc");
    info_open_level = e.attributeIntValueForName("info_open_level", 0);
    email = e.attributeStringValueForName("email");
    email_fixed = e.attributeBoolValueForName("email_fixed", false);
    sex = e.attributeIntValueForName("sex", 0);
    music = e.attributeStringValueForName("music");
    cli_type = u32("cli_type");
    cli_ver = e.attributeStringValueForName("cli_version");
    psp_status = e.attributeIntValueForName("psp_status", 0);
    vitality = e.attributeStringValueForName("vitality");
    friend_relation = u32("friend_relation");
    friendee_relation = e.attributeIntValueForName("friendee_relation", 0);
    show_name = e.attributeStringValueForName("show_name");
    show_name_type = u32("show_name_type");
    zantoer_info = u32("zantoer_info");
    corp_relation = u32("corp_relation");
    phone = e.attributeStringValueForName("phone");
    req_phone = e.attributeStringValueForName("req_phone");
    tmsg_policy = e.attributeIntValueForName("tmsg_policy", 0);
}

void KoIMSConQueryOnlineResult::getValueFromXMLElement(const XmlElement& element) {
    const auto list = element.attributeStringValueForName("list");
    if (!list) return;
    auto& ids = online.emplace();
    std::string_view text = *list;
    while (true) {
        const auto at = text.find(',');
        ids.push_back(KOIMSValueText::longlongValue(text.substr(0, at)));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
}

void KoIMSConDeviceResouce::getValueFromXMLElement(const XmlElement& element) {
    platform = element.attributeIntValueForName("platform", 0);
    time = element.attributelonglongValueForName("time", 0);
    device = element.attributeStringValueForName("device");
    location = element.attributeStringValueForName("location");
    realStatus = static_cast<std::int32_t>(element.attributelonglongValueForName("real_status", 0));
    is_ipad = element.attributeBoolValueForName("is_ipad", false);
}

// --- Readers ---------------------------------------------------------------------------

std::pair<std::shared_ptr<KoIMSContactResponse>, Error> KOIMSContactModule::readQueryAnswer(
    const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSContactResponse>();
    Error error;
    const auto root = answerBodyRoot(answer, *response, "contactQureyWithParam parse xml failed.", error);
    if (root) {
        std::vector<std::any> results;
        for (const auto& child : root->children()) {
            auto result = std::make_shared<KoIMSContactResult>();
            result->getValueFromXMLElement(child);
            KO_LOG(LogHelper::kDebug, "------contactQureyWithParam-----" +
                                          result->nickname.value_or("(null)") + ",,," +
                                          result->monicker.value_or("(null)") + ",,,");
            results.emplace_back(std::move(result));
        }
        response->setData(std::move(results));
    }
    KO_LOG(LogHelper::kDebug, "------contactQureyWithParam-----" +
                                  (response->error() ? response->error()->describe() : "(null)") + ",,,,,,");
    return {response, error};
}

std::pair<std::shared_ptr<KoIMSOnlineListResponse>, Error> KOIMSContactModule::readOnlineListAnswer(
    const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSOnlineListResponse>();
    Error error;
    const auto root = answerBodyRoot(answer, *response, "contactQureyOnlineList parse xml failed.", error);
    if (root) {
        auto& online = response->onlineDict.emplace();
        for (const auto& child : root->children()) {
            auto one = std::make_shared<KoIMSOnlineResult>();
            one->imid = child.attributelonglongValueForName("imid", 0);
            one->status = child.attributeIntValueForName("status", 0);
            one->platform = child.attributeIntValueForName("platform", 0);
            one->cli_type = static_cast<std::uint32_t>(child.attributelonglongValueForName("cli_type", 0));
            one->is_ipad = child.attributeBoolValueForName("is_ipad", false);
            online[one->imid] = std::move(one);
        }
    }
    return {response, error};
}

std::pair<std::shared_ptr<KoIMSConQueryOnlineResult>, Error> KOIMSContactModule::readQueryOnlineAnswer(
    const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSConQueryOnlineResult>();
    Error error;
    const auto root =
        answerBodyRoot(answer, *response, "contactQureyOnlineWithParam parse xml failed.", error);
    if (root) response->getValueFromXMLElement(*root);
    return {response, error};
}

std::pair<std::shared_ptr<KOIMSResponseObject>, Error> KOIMSContactModule::readDeviceAnswer(
    const KOIMSPacket& answer, const std::string& deviceName) {
    auto response = std::make_shared<KOIMSResponseObject>();
    Error error;
    const auto root =
        answerBodyRoot(answer, *response, "contactQureyOnlineDeviceWithResult parse xml failed.", error);
    if (!root) return {response, error};
    std::vector<std::any> devices;
    if (const auto list = root->elementForName("contact")) {
        const std::int64_t timestamp = list->attributelonglongValueForName("timestamp", 0);
        for (const auto& child : list->children()) {
            auto device = std::make_shared<KoIMSConDeviceResouce>();
            device->getValueFromXMLElement(child);
            device->setTimestamp(timestamp);
            device->isLocal = device->device && *device->device == deviceName;
            devices.emplace_back(std::move(device));
        }
    }
    response->setData(std::move(devices));
    return {response, error};
}

// --- Requests ----------------------------------------------------------------------------

KOIMSContactModule::KOIMSContactModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("notify", [this](const std::shared_ptr<KOIMSPacket>& packet) { notify(packet); });
    registerHandler("active_notify",
                    [](const std::shared_ptr<KOIMSPacket>&) { KO_LOG(LogHelper::kDebug, "active_notify"); });
    registerHandler("multi_client_notify",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { multi_client_notify(packet); });
}

void KOIMSContactModule::contactQureyWithParam(const KOIMSConQueryObject& param,
                                               Result<KoIMSContactResponse> result) {
    const auto owner = liveClientOr(client(), "query", result);
    if (!owner) return;
    contactModuleSend(owner, param.toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID()),
                      std::move(result), readQueryAnswer);
}

void KOIMSContactModule::contactQureyOnlineList(const std::vector<std::int64_t>& uids,
                                                Result<KoIMSOnlineListResponse> callback) {
    const auto owner = liveClientOr(client(), "query", callback);
    if (!owner) return;
    KOIMSConQueryObject query;
    query.uids = uids;
    query.queryFields = std::vector<std::string>{"cli_type", "status"};
    contactModuleSend(owner, query.toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID()),
                      std::move(callback), readOnlineListAnswer);
}

void KOIMSContactModule::contactQureyOnlineWithParam(const KoIMSConQueryOnlineObject& param,
                                                     Result<KoIMSConQueryOnlineResult> result) {
    const auto owner = liveClientOr(client(), "queryonline", result);
    if (!owner) return;
    auto packet = contactModulePacket(owner->getNextSeq(), kContactVersion1_0, "queryonline",
                                      owner->getCurrentUserID());
    packet->addLonglongHeader("lastid", param.lastid);
    packet->addIntHeader("count", param.count);
    contactModuleSend(owner, std::move(packet), std::move(result), readQueryOnlineAnswer);
}

void KOIMSContactModule::contactQureyOnlineDeviceWithResult(Result<KOIMSResponseObject> result) {
    const auto owner = liveClientOr(client(), "query", result);
    if (!owner) return;
    const std::int64_t uid = owner->getCurrentUserID();
    auto packet = contactModulePacket(owner->getNextSeq(), kContactVersion3_0, "query", uid);
    XmlElement query = XmlElement::elementWithName("query");
    query.addAttributeWithName("fields", "resource");
    query.addAttributeWithName("id", std::to_string(uid));
    packet->addTextContent(query.compactXMLString());
    contactModuleSend(owner, std::move(packet), std::move(result),
                      [deviceName = owner->getDeviceName()](const KOIMSPacket& answer) {
                          return readDeviceAnswer(answer, deviceName);
                      });
}

// --- Notifications -------------------------------------------------------------------------

void KOIMSContactModule::notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto record = std::make_shared<KoIMSContactResult>();
    const auto body = packet->getTextContent();
    const auto root = body ? XmlElement::elementFromString(*body) : std::nullopt;
    if (root) {
        record->getValueFromXMLElement(*root);
        auto& changed = record->changedProperties.emplace();
        const auto attributes = root->attributesAsDictionary();
        for (const auto& [name, value] : attributes.items())
            if (name != "imid") changed.push_back(name);
    } else {
        record->setError(bodyReadError("contact:notify parse xml failed."));
    }
    record->setAckCode(packet->getResponseCode());
    const bool aboutMe = record->imid == currentUserID();
    dispatchEvent(*packet, record);
    if (aboutMe) multi_client_notify(packet);
}

void KOIMSContactModule::multi_client_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    const auto owner = client();
    if (!owner) return;
    auto response = std::make_shared<KOIMSResponseObject>();
    response->setAckCode(packet->getResponseCode());
    const auto body = packet->getTextContent();
    const auto root = body ? XmlElement::elementFromString(*body) : std::nullopt;
    if (root) {
        const std::int64_t timestamp = root->attributelonglongValueForName("timestamp", 0);
        const auto children = root->children();
        if (children.empty()) return;
        const std::string deviceName = owner->getDeviceName();
        std::vector<std::any> devices;
        for (const auto& child : children) {
            auto device = std::make_shared<KoIMSConDeviceResouce>();
            device->getValueFromXMLElement(child);
            device->setTimestamp(timestamp);
            // The device name tells this machine from the user's other
            // machines of the same kind; the kind decides only without one.
            device->isLocal =
                device->device ? *device->device == deviceName : device->platform == kContactOwnPlatform;
            devices.emplace_back(std::move(device));
        }
        response->setData(std::move(devices));
    } else {
        response->setError(bodyReadError("contactQureyOnlineDeviceWithResult parse xml failed."));
    }
    owner->dispatchServerEvent(
        std::make_shared<KOIMSEventImpl>(kMultiClientModule, "multi_client_notify", std::move(response)));
}

}  // namespace ko
