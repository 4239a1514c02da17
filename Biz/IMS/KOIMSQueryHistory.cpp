// History sync, message calendar, contact status, list changes and
// operation lists of the "query" module, with their answer readers.
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSQueryModule.h"
#include "Biz/IMS/KOIMSValueText.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "platform/WorkerPool.h"

namespace ko {

namespace {

constexpr std::uint32_t kHistoryVersion1_0 = 1;
constexpr std::uint32_t kHistoryVersion1_1 = 0x10001;
constexpr std::uint32_t kHistoryVersion2_0 = 2;
constexpr std::uint32_t kHistoryVersion2_8 = 0x80002;
constexpr std::uint32_t kHistoryVersion2_9 = 0x90002;

std::shared_ptr<KOIMSPacket> queryHistoryPacket(std::uint32_t seq, std::int64_t uid, const char* method,
                                                std::uint32_t ver) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(KOIMSQueryModule::kCommand, seq, false, ver);
    packet->addHeader("method", method);
    packet->addLonglongHeader("uid", uid);
    return packet;
}

std::uint32_t queryHistoryU32(const XmlElement& element, std::string_view name) {
    return static_cast<std::uint32_t>(element.attributelonglongValueForName(name, 0));
}

// One embedded message: Base64 of a whole text packet; none (logged) when it
// does not read.
std::shared_ptr<KOIMSMsgNotifyObject> queryHistoryEmbeddedMessage(std::string_view base64) {
    const auto text = StringHelper::decodeBase64(base64);
    KOIMSPacket packet;
    if (!text || text->size() > static_cast<std::size_t>(INT32_MAX) ||
        !packet.parseFromBuffer(text->data(), static_cast<std::int32_t>(text->size()))) {
        KO_LOG(LogHelper::kError, "消息解析失败：" + text.value_or(std::string(base64)));
        return nullptr;
    }
    auto message = std::make_shared<KOIMSMsgNotifyObject>();
    message->updateMsgNotifyFromOffliePacket(packet);
    return message;
}

// One item per child element of `root`, read by the item's own reader.
template <typename Item>
std::vector<std::shared_ptr<Item>> queryHistoryItems(const XmlElement& root) {
    std::vector<std::shared_ptr<Item>> items;
    for (const auto& child : root.children()) {
        auto item = std::make_shared<Item>();
        item->getValueFromXMLElement(child);
        items.push_back(std::move(item));
    }
    return items;
}

// Sends `packet` and hands the answer to `read`; a transport error goes on unchanged.
template <typename Response, typename Read>
void queryHistorySend(const std::shared_ptr<IKOIMSClient>& owner, std::shared_ptr<KOIMSPacket> packet,
                      KOIMSQueryModule::HistoryResult<Response> result, Read read) {
    owner->sendPacket(std::move(packet), [result = std::move(result), read](
                                             const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) return result(nullptr, error);
        auto [response, readError] = read(*answer);
        result(response, readError);
    });
}

}  // namespace

// --- Readers ---------------------------------------------------------------------------

void KoIMSBatchGetDiffMsgsRequestContactItemsResponse::getValueFromXMLElement(const XmlElement& element) {
    chatType = element.attributeIntValueForName("chat_type", 0);
    chat_id = element.attributelonglongValueForName("chat_id", 0);
    start_s_msgid2 = element.attributelonglongValueForName("start_s_msgid2", 0);
    stop_s_msgid2 = element.attributelonglongValueForName("stop_s_msgid2", 0);
    start_s_basemsgid = element.attributelonglongValueForName("start_s_basemsgid", 0);
    stop_s_basemsgid = element.attributelonglongValueForName("stop_s_basemsgid", 0);
    limit_count = queryHistoryU32(element, "limit_count");
    result = queryHistoryU32(element, "result");
    next_s_msgid2 = element.attributelonglongValueForName("next_s_msgid2", 0);
    next_s_basemsgid = element.attributelonglongValueForName("next_s_basemsgid", 0);
    real_count = 0;
    MsgsArray.clear();
    std::int64_t previous = -1;
    for (const auto& child : element.children()) {
        const auto body = child.attributeStringValueForName("body");
        if (!body) continue;
        auto message = queryHistoryEmbeddedMessage(*body);
        if (!message) continue;
        if (message->sBasemsgid() != previous) {
            previous = message->sBasemsgid();
            ++real_count;
        }
        MsgsArray.push_back(std::move(message));
    }
}

void KoIMSGetMsgCalendarDayItemResult::getValueFromXMLElement(const XmlElement& element) {
    time = queryHistoryU32(element, "time");
    msg_cnt = queryHistoryU32(element, "msg_cnt");
}

void KoIMSQueryGetContactStatusResponse::getValueFromXMLElement(const XmlElement& element) {
    last_recv_time = element.attributelonglongValueForName("last_recv_time", 0);
    last_read = element.attributelonglongValueForName("last_read", 0);
    last_recv = element.attributelonglongValueForName("last_recv", 0);
}

std::optional<KoIMSConversationItem::MsgIdPairs> KoIMSConversationItem::getMsgIDsFromStringValue(
    std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string_view whole = text;
    std::vector<std::string_view> pieces;
    while (true) {
        const auto at = text.find(',');
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    if (pieces.size() % 2 != 0) {
        KO_LOG(LogHelper::kInfo,
               "No valid msg pairs{s_basemsfid, s_msgid2}: " + std::string(whole) + ", so stop build msgIds");
        return std::nullopt;
    }
    MsgIdPairs pairs;
    for (std::size_t i = 0; i < pieces.size(); i += 2)
        pairs.push_back({{"s_basemsgid", KOIMSValueText::longlongValue(pieces[i])},
                         {"s_msgid2", KOIMSValueText::longlongValue(pieces[i + 1])}});
    return pairs;
}

void KoIMSConversationItem::getValueFromXMLElement(const XmlElement& element) {
    characterId = element.attributelonglongValueForName("id", 0);
    type = element.attributeIntValueForName("type", 0);
    last_recv_time = element.attributelonglongValueForName("last_recv_time", -1);
    last_read = element.attributelonglongValueForName("last_read", -1);
    last_read_s_basemsgid = element.attributelonglongValueForName("last_read_s_basemsgid", -1);
    last_recv = element.attributelonglongValueForName("last_recv", -1);
    unread_count = element.attributeIntValueForName("unread_count", -1);
    manual_unread_count = element.attributeIntValueForName("manual_unread_count", -1);
    manual_unread_time = element.attributelonglongValueForName("manual_unread_time", 0);
    manual_unread_op_time = element.attributelonglongValueForName("manual_unread_op_time", 0);
    groupname = element.attributeStringValueForName("groupname");
    const std::pair<const char*, std::optional<MsgIdPairs>*> idLists[] = {
        {"at_msgids", &at_msgids}, {"receipt_msgids", &receipt_msgids}, {"follow_msgids", &follow_msgids}};
    for (const auto& [name, field] : idLists) {
        const auto text = element.attributeStringValueForName(name);
        if (!text || text->empty()) continue;
        KO_LOG(LogHelper::kDebug, std::string(name) + " value : " + *text);
        *field = getMsgIDsFromStringValue(*text);
    }
    const auto children = element.children();
    if (children.empty()) return;
    msgArray.emplace();
    for (const auto& child : children) {
        if (child.name() != "latest_msg") continue;
        const auto body = child.attributeStringValueForName("body");
        if (!body) continue;
        if (auto message = queryHistoryEmbeddedMessage(*body)) msgArray->push_back(std::move(message));
    }
}

std::pair<std::shared_ptr<KoIMSBatchGetDiffMsgsResult>, Error> koIMSReadBatchGetDiffMsgsAnswer(
    const KOIMSPacket& answer) {
    auto result = std::make_shared<KoIMSBatchGetDiffMsgsResult>();
    const std::int32_t code = answer.getResponseCode();
    result->setAckCode(code);
    result->code = static_cast<std::uint32_t>(code);
    if (code != 200 && code != 210) return {result, Error()};
    result->bind = answer.getBoolHeader("bind", false);
    result->days = static_cast<std::uint32_t>(answer.getIntHeader("days", 0));
    result->is_forward = static_cast<std::uint32_t>(answer.getIntHeader("is_forward", 0));
    Error error;
    const auto root = KOIMSMoudle::answerBodyRoot(answer, *result,
                                                  "queryBatchGetDiffMsgsWithParam parse xml failed.", error);
    if (!root) return {result, error};
    result->contactMsgArray = queryHistoryItems<KoIMSBatchGetDiffMsgsRequestContactItemsResponse>(*root);
    return {result, Error()};
}

std::pair<std::shared_ptr<KoIMSGetMsgCalendarResult>, Error> koIMSReadMsgCalendarAnswer(
    const KOIMSPacket& answer) {
    auto result = std::make_shared<KoIMSGetMsgCalendarResult>();
    const std::int32_t code = answer.getResponseCode();
    result->setAckCode(code);
    result->code = static_cast<std::uint32_t>(code);
    if (code != 200 && code != 210) return {result, Error()};
    result->bind = answer.getBoolHeader("bind", false);
    Error error;
    const auto root =
        KOIMSMoudle::answerBodyRoot(answer, *result, "queryGetMsgCalendarWithParam parse xml failed.", error);
    if (!root) return {result, error};
    result->result = root->attributelonglongValueForName("result", 0);
    result->chatType = root->attributeIntValueForName("chat_type", 0);
    result->chat_id = root->attributelonglongValueForName("chat_id", 0);
    result->start_time = root->attributelonglongValueForName("start_time", 0);
    result->end_time = root->attributelonglongValueForName("end_time", 0);
    result->daysArray = queryHistoryItems<KoIMSGetMsgCalendarDayItemResult>(*root);
    return {result, Error()};
}

std::pair<std::shared_ptr<KoIMSQueryGetContactStatusResponse>, Error> koIMSReadContactStatusAnswer(
    const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSQueryGetContactStatusResponse>();
    Error error;
    const auto root = KOIMSMoudle::answerBodyRoot(answer, *response,
                                                  "queryGetContactStatusWithParam parse xml failed.", error);
    if (!root) return {response, error};
    response->getValueFromXMLElement(*root);
    return {response, Error()};
}

std::pair<std::shared_ptr<KoIMSGetFriendListChangeResponse>, Error> koIMSReadFriendsListChangeAnswer(
    const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSGetFriendListChangeResponse>();
    response->ackCode = answer.getResponseCode();
    if (response->ackCode == 200) {
        response->timestamp = answer.getHeader("timestamp");
        response->isListMode = answer.getStringHeader("mode", "") == "list";
    }
    const auto body = answer.getTextContent();
    if (!body || body->empty()) return {response, Error()};
    const auto root = XmlElement::elementFromString(*body);
    if (!root) return {response, KOIMSMoudle::bodyReadError("queryGetFriendsListChange parse xml failed.")};
    if (response->isListMode) return {response, Error()};
    const auto idsOf = [](const XmlElement& element) {
        std::vector<std::int64_t> ids;
        std::string_view text;
        const std::string value = element.stringValue();
        text = value;
        while (!text.empty()) {
            const auto at = text.find(';');
            const auto piece = text.substr(0, at);
            if (!piece.empty()) ids.push_back(KOIMSValueText::longlongValue(piece));
            if (at == std::string_view::npos) break;
            text.remove_prefix(at + 1);
        }
        return ids;
    };
    for (const auto& child : root->children()) {
        const std::string name = child.name();
        if (name == "unknown_set") {
            response->unknownUids = idsOf(child);
        } else if (name == "delete_set") {
            response->deleteUids = idsOf(child);
        } else if (name == "change_set") {
            auto& infos = response->changeInfos.emplace();
            std::string logText = "get List Change:";
            for (const auto& entry : child.children()) {
                nlohmann::ordered_json info{{"id", entry.attributelonglongValueForName("id", 0)}};
                for (const char* key : {"sign", "head", "nickname", "monicker"})
                    if (const auto value = entry.attributeStringValueForName(key)) info[key] = *value;
                if (info.contains("monicker")) {
                    logText += "monicker=" + info["monicker"].get<std::string>() +
                               ", uid=" + std::to_string(info["id"].get<std::int64_t>()) + ", ";
                }
                KO_LOG(LogHelper::kInfo, logText);
                infos.push_back(std::move(info));
            }
        }
    }
    return {response, Error()};
}

std::pair<std::shared_ptr<KoIMSGetLatestContactsChangeResult>, Error> koIMSReadLatestContactsChangeAnswer(
    const KOIMSPacket& answer, std::int32_t syncIndex) {
    auto result = std::make_shared<KoIMSGetLatestContactsChangeResult>();
    result->setAckCode(answer.getResponseCode());
    result->isListMode = answer.getStringHeader("mode", "") == "list";
    result->nextPageStart = answer.getLonglongHeader("next_page_start", 0);
    result->timeStamp = answer.getStringHeader("timestamp", "");
    result->sync_index = syncIndex;
    const auto body = answer.getTextContent();
    const auto root = body ? XmlElement::elementFromString(*body) : std::nullopt;
    if (!root) return {result, KOIMSMoudle::bodyReadError("decodeLatestContactsChange parse xml failed.")};
    for (const auto& child : root->children()) {
        const std::string name = child.name();
        if (name == "change_set") {
            result->conversationArray.clear();
            for (const auto& info : child.elementsForName("info")) {
                auto item = std::make_shared<KoIMSConversationItem>();
                item->getValueFromXMLElement(info);
                result->conversationArray.push_back(std::move(item));
            }
        } else if (name == "top_list") {
            result->topChange = true;
            for (const auto& top : child.elementsForName("top_info")) {
                const std::int64_t chatId = top.attributelonglongValueForName("chat_id", 0);
                const std::int32_t chatType = top.attributeIntValueForName("chat_type", 0);
                if (chatId == 0 || chatType == 0) continue;
                result->toplistDic[std::to_string(chatId) + "_" + std::to_string(chatType)] = {
                    {"id", chatId},
                    {"type", chatType},
                    {"setTime", top.attributelonglongValueForName("set_time", 0)}};
            }
        }
    }
    return {result, Error()};
}

std::pair<std::shared_ptr<KoIMSGetOpListResponse>, Error> koIMSReadOpListAnswer(const KOIMSPacket& answer) {
    auto response = std::make_shared<KoIMSGetOpListResponse>();
    response->setAckCode(answer.getResponseCode());
    response->nextStart = answer.getLonglongHeader("next_start", 0);
    response->setTimestamp(answer.getLonglongHeader("timestamp", 0));
    const auto body = answer.getTextContent();
    if (!body || body->empty()) return {response, Error()};
    const auto root = XmlElement::elementFromString(*body);
    if (!root) {
        const Error error = KOIMSMoudle::bodyReadError("queryGetOpList parse xml failed.");
        response->setError(error);
        return {response, error};
    }
    std::vector<std::any> infos;
    for (const auto& child : root->children()) {
        auto info = std::make_shared<KoIMSGetOpListInfo>();
        info->op_uid = child.attributelonglongValueForName("op_uid", 0);
        info->ack_s_basemsgID = child.attributelonglongValueForName("ack_s_basemsgid", 0);
        info->chatId = child.attributelonglongValueForName("chat_id", 0);
        info->chatType = child.attributeIntValueForName("chat_type", 0);
        info->s_msgid2 = child.attributelonglongValueForName("s_msgid2", 0);
        info->s_basemsgid = child.attributelonglongValueForName("s_basemsgid", 0);
        info->contact_latest_s_basemsgid =
            child.attributelonglongValueForName("contact_latest_s_basemsgid", 0);
        info->msg_sender = child.attributelonglongValueForName("msg_sender", 0);
        info->unread_count = child.attributelonglongValueForName("unread_count", 0);
        infos.emplace_back(std::move(info));
    }
    response->setData(std::move(infos));
    return {response, Error()};
}

// --- Requests ----------------------------------------------------------------------------

std::shared_ptr<KOIMSPacket> KOIMSQueryModule::batchGetDiffMsgsPacket(
    std::uint32_t seq, std::int64_t uid, const KoIMSBatchGetDiffMsgsRequestObject& param,
    const std::vector<KoIMSBatchGetDiffMsgsRequestContactItemObject>& items) {
    auto packet = queryHistoryPacket(seq, uid, "batch_get_diff_msgs", kHistoryVersion1_1);
    packet->addHeaderValueCanbeNull("bind_key", param.bind_key);
    packet->addHeaderValueCanbeNull("bind_device_id", param.bind_device_id);
    packet->addIntHeader("is_forward", param.is_forward);
    packet->addLonglongHeader("total_msg_count", param.total_msg_count);
    packet->addLonglongHeader("fromuid", param.fromuid);
    XmlElement body = XmlElement::elementWithName("contact_set");
    for (const auto& item : items) {
        XmlElement contact = body.addChild("contact");
        contact.addAttributeWithName("chat_type", std::to_string(static_cast<std::uint32_t>(item.chatType)));
        contact.addAttributeWithName("chat_id", std::to_string(item.chat_id));
        contact.addAttributeWithName("start_s_msgid2", std::to_string(item.start_s_msgid2));
        contact.addAttributeWithName("stop_s_msgid2", std::to_string(item.stop_s_msgid2));
        contact.addAttributeWithName("start_s_basemsgid", std::to_string(item.start_s_basemsgid));
        contact.addAttributeWithName(
            "stop_s_basemsgid",
            std::to_string(item.stop_s_basemsgid == 0 ? kKoIMSNoStopBasemsgid : item.stop_s_basemsgid));
        contact.addAttributeWithName("limit_count", std::to_string(item.limit_count));
    }
    packet->addTextContent(body.compactXMLString());
    return packet;
}

std::shared_ptr<KOIMSPacket> KOIMSQueryModule::msgCalendarPacket(
    std::uint32_t seq, std::int64_t uid, const KoIMSGetMsgCalendarRequestObject& param) {
    auto packet = queryHistoryPacket(seq, uid, "msg_calendar", kHistoryVersion1_1);
    packet->addHeaderValueCanbeNull("bind_key", param.bind_key);
    packet->addHeaderValueCanbeNull("bind_device_id", param.bind_device_id);
    XmlElement body = XmlElement::elementWithName("contact");
    body.addAttributeWithName("chat_type", std::to_string(static_cast<std::uint32_t>(param.chatType)));
    body.addAttributeWithName("chat_id", std::to_string(param.chat_id));
    body.addAttributeWithName("start_time", std::to_string(param.start_time));
    body.addAttributeWithName("end_time", std::to_string(param.end_time));
    packet->addTextContent(body.compactXMLString());
    return packet;
}

void KOIMSQueryModule::queryBatchGetDiffMsgsWithParam(
    const KoIMSBatchGetDiffMsgsRequestObject& param,
    const std::vector<KoIMSBatchGetDiffMsgsRequestContactItemObject>& batchQueryContactArray,
    HistoryResult<KoIMSBatchGetDiffMsgsResult> result) {
    WorkerPool::shared().post([weak = std::weak_ptr<IKOIMSClient>(client()), param, batchQueryContactArray,
                               result = std::move(result)]() mutable {
        const auto owner = liveClientOr(weak.lock(), "batch_get_diff_msgs", result);
        if (!owner) return;
        queryHistorySend(owner,
                         batchGetDiffMsgsPacket(owner->getNextSeq(), owner->getCurrentUserID(), param,
                                                batchQueryContactArray),
                         std::move(result), koIMSReadBatchGetDiffMsgsAnswer);
    });
}

void KOIMSQueryModule::queryGetMsgCalendarWithParam(const KoIMSGetMsgCalendarRequestObject& param,
                                                    HistoryResult<KoIMSGetMsgCalendarResult> result) {
    WorkerPool::shared().post(
        [weak = std::weak_ptr<IKOIMSClient>(client()), param, result = std::move(result)]() mutable {
            const auto owner = liveClientOr(weak.lock(), "msg_calendar", result);
            if (!owner) return;
            queryHistorySend(owner, msgCalendarPacket(owner->getNextSeq(), owner->getCurrentUserID(), param),
                             std::move(result), koIMSReadMsgCalendarAnswer);
        });
}

void KOIMSQueryModule::queryGetContactStatusWithParam(
    const KoIMSGetContactStatusRequest& param, HistoryResult<KoIMSQueryGetContactStatusResponse> result) {
    const auto owner = liveClientOr(client(), "get_contact_status", result);
    if (!owner) return;
    auto packet = queryHistoryPacket(owner->getNextSeq(), owner->getCurrentUserID(), "get_contact_status",
                                     kHistoryVersion1_0);
    packet->addLonglongHeader("type", param.type);
    packet->addLonglongHeader("chat_id", param.chat_id);
    queryHistorySend(owner, std::move(packet), std::move(result), koIMSReadContactStatusAnswer);
}

void KOIMSQueryModule::queryGetFriendsListChange(const KoIMSGetFriendsListChangeRequestObject& param,
                                                 HistoryResult<KoIMSGetFriendListChangeResponse> result) {
    const auto owner = liveClientOr(client(), "get_list_change", result);
    if (!owner) return;
    auto packet = queryHistoryPacket(owner->getNextSeq(), owner->getCurrentUserID(), "get_list_change",
                                     kHistoryVersion2_9);
    packet->addHeader("timestamp", param.timestamp.value_or("0"));
    packet->addLonglongHeader("list_type", 1);
    queryHistorySend(owner, std::move(packet), std::move(result), koIMSReadFriendsListChangeAnswer);
}

void KOIMSQueryModule::queryGetLatestContactsListChange(
    const KoIMSGetLatestContactsListChangeRequestObject& param,
    HistoryResult<KoIMSGetLatestContactsChangeResult> result) {
    const auto owner = liveClientOr(client(), "get_list_change", result);
    if (!owner) return;
    auto packet = queryHistoryPacket(owner->getNextSeq(), owner->getCurrentUserID(), "get_list_change",
                                     kHistoryVersion2_8);
    packet->addLonglongHeader("count", static_cast<std::int64_t>(param.count));
    packet->addLonglongHeader("page_start", param.page_start);
    packet->addIntHeader("page_size", static_cast<std::uint32_t>(param.page_size));
    packet->addIntHeader("latest_msg_count", static_cast<std::uint32_t>(param.latest_msg_count));
    packet->addHeader("timestamp", param.timestamp.value_or("0"));
    packet->addLonglongHeader("list_type", 7);
    const std::int32_t syncIndex = param.sync_index;
    queryHistorySend(owner, std::move(packet), std::move(result), [syncIndex](const KOIMSPacket& answer) {
        return koIMSReadLatestContactsChangeAnswer(answer, syncIndex);
    });
}

void KOIMSQueryModule::queryGetOpList(const KoIMSGetOpListRequest& param,
                                      HistoryResult<KoIMSGetOpListResponse> result) {
    const auto owner = liveClientOr(client(), "get_op_list", result);
    if (!owner) return;
    auto packet =
        queryHistoryPacket(owner->getNextSeq(), owner->getCurrentUserID(), "get_op_list", kHistoryVersion2_0);
    packet->addLonglongHeader("timestamp", param.timestamp);
    packet->addLonglongHeader("list_type", param.listType);
    packet->addIntHeader("page_size", static_cast<std::uint32_t>(param.pagesize));
    packet->addIntHeader("start", static_cast<std::uint32_t>(param.start));
    queryHistorySend(owner, std::move(packet), std::move(result), koIMSReadOpListAnswer);
}

}  // namespace ko
