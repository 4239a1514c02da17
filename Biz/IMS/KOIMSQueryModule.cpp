// Offline, missed and public-account message pages and the blob readers.
#include "Biz/IMS/KOIMSQueryModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "platform/WorkerPool.h"

namespace ko {

namespace {

constexpr std::size_t kBlobRecordHead = 16;
constexpr std::uint32_t kQueryVersion4_0 = 4;
constexpr std::uint32_t kQueryVersion1_0 = 1;
constexpr std::uint32_t kQueryVersion1_1 = 0x10001;
constexpr std::uint32_t kQueryVersion1_2 = 0x20001;

std::uint32_t blobReadU32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

enum class BlobWalkStop { kEnd, kShortHead, kShortPacket };

// Walks the records of a blob, handing each parsed packet (and its time
// word) to `take`; answers why the walk stopped, with the faulty record's
// length word and remaining size.
template <typename Take>
BlobWalkStop blobWalk(std::string_view blob, Take&& take, std::uint32_t& length, std::size_t& remaining) {
    std::size_t offset = 0;
    while (offset < blob.size()) {
        remaining = blob.size() - offset;
        if (remaining < kBlobRecordHead) return BlobWalkStop::kShortHead;
        length = blobReadU32(blob, offset + 12);
        // remaining - 16 cannot wrap here, and L is compared without adding to it.
        if (length > remaining - kBlobRecordHead || length > static_cast<std::uint32_t>(INT32_MAX))
            return BlobWalkStop::kShortPacket;
        auto packet = std::make_shared<KOIMSPacket>();
        if (packet->parseFromBuffer(blob.data() + offset + kBlobRecordHead,
                                    static_cast<std::int32_t>(length)))
            take(blobReadU32(blob, offset + 8), std::move(packet));
        offset += kBlobRecordHead + length;
    }
    return BlobWalkStop::kEnd;
}

}  // namespace

bool KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(std::string_view blob,
                                                       std::vector<KoIMSOfflineMsgInfo>& records) {
    std::uint32_t length = 0;
    std::size_t remaining = 0;
    const BlobWalkStop stop = blobWalk(
        blob,
        [&records](std::uint32_t time, std::shared_ptr<KOIMSPacket> packet) {
            records.push_back({time, std::move(packet)});
        },
        length, remaining);
    if (stop == BlobWalkStop::kShortHead) {
        KO_LOG(LogHelper::kError,
               "extractOfflineMsgPacket Failed1:nMinMsgLen=16 total=" + std::to_string(remaining));
        return false;
    }
    if (stop == BlobWalkStop::kShortPacket) {
        KO_LOG(LogHelper::kError, "extractOfflineMsgPacket Failed2:nRealMsgLen=" + std::to_string(length) +
                                      " nMinMsgLen=16 total=" + std::to_string(remaining));
        return false;
    }
    return true;
}

std::vector<std::any> KoIMSGetPublicOfflineMsgResult::extractPublicOfflineMsgFromPacket(
    std::string_view blob) {
    std::vector<std::any> records;
    std::uint32_t length = 0;
    std::size_t remaining = 0;
    blobWalk(
        blob,
        [&records](std::uint32_t time, std::shared_ptr<KOIMSPacket> packet) {
            const std::string cmd = packet->wsCmd();
            if (cmd == "event") {
                const std::string method = packet->getStringHeader("method", "");
                records.emplace_back(std::make_shared<KOIMSEventImpl>(cmd, method, std::move(packet)));
            } else if (cmd == "msg") {
                records.emplace_back(
                    std::make_shared<KoIMSOfflineMsgInfo>(KoIMSOfflineMsgInfo{time, packet}));
            }
        },
        length, remaining);
    return records;
}

KOIMSQueryModule::KOIMSQueryModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("offline_msg_notify", [](const auto&) {});
    LogHelper::setOfflineMessageDescriber(&KOIMSQueryModule::describeOfflineMessages);
}

std::vector<std::string> KOIMSQueryModule::describeOfflineMessages(std::string_view blob) {
    std::vector<KoIMSOfflineMsgInfo> records;
    KoIMSGetOfflineMsgResult::extractOfflineMsgPacket(blob, records);
    std::vector<std::string> lines;
    lines.reserve(records.size());
    for (const auto& record : records) {
        KOIMSMsgNotifyObject message;
        message.updateMsgNotifyFromOffliePacket(*record.imPacket);
        lines.push_back(message.description());
    }
    return lines;
}

std::shared_ptr<KOIMSPacket> KOIMSQueryModule::request(IKOIMSClient& owner, const char* method,
                                                       std::uint32_t ver) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, owner.getNextSeq(), false, ver);
    packet->addHeader("method", method);
    return packet;
}

void KOIMSQueryModule::queryGetOfflienMsgWithParam(const KoIMSGetOfflineMsgRequestObject& param,
                                                   OfflineResult result) {
    WorkerPool::shared().post(
        [weak = std::weak_ptr<IKOIMSClient>(client()), param, result = std::move(result)]() mutable {
            const auto owner = weak.lock();
            if (!owner) {
                const Error error = clientGoneError("get_offline_msg");
                if (result) result(nullptr, error);
                return;
            }
            auto packet = request(*owner, "get_offline_msg", kQueryVersion4_0);
            packet->addLonglongHeader("uid", owner->getCurrentUserID());
            packet->addLonglongHeader("start_time", param.startTime);
            packet->addLonglongHeader("start_id", param.startID);
            if (param.offlineType == 1) packet->addLonglongHeader("gid", param.offlineId);
            if (param.offlineType == 3) packet->addLonglongHeader("tid", param.offlineId);
            owner->sendPacket(packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer,
                                                                   const Error& error) {
                if (!result) return;
                if (error || !answer) return result(nullptr, error);
                auto page = std::make_shared<KoIMSGetOfflineMsgResult>();
                page->setAckCode(answer->getResponseCode());
                if (page->ackCode() == 200 || page->ackCode() == 210) {
                    page->offlineType = answer->getIntHeader("type", 0);
                    if (page->offlineType == 3) page->offlineId = answer->getLonglongHeader("tid", 0);
                    if (page->offlineType == 1) page->offlineId = answer->getLonglongHeader("gid", 0);
                    page->lastTime = answer->getLonglongHeader("last_time", 0);
                    page->lastID = answer->getLonglongHeader("last_id", 0);
                    page->messageData = answer->getContent();
                }
                result(page, Error());
            });
        });
}

void KOIMSQueryModule::queryGetDiffMsgsWithParam(const KoIMSGetDiffMsgsRequest& param, OfflineResult result) {
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("get_diff_msgs");
        if (result) result(nullptr, error);
        return;
    }
    auto packet = request(*owner, "get_diff_msgs", kQueryVersion1_0);
    packet->addLonglongHeader("uid", owner->getCurrentUserID());
    XmlElement body = XmlElement::elementWithName("get_diff_msgs");
    body.addAttributeWithName("type", std::to_string(param.type));
    body.addAttributeWithName("chat_id", std::to_string(param.chat_id));
    body.addAttributeWithName("start_msg_id", std::to_string(param.start_msg_id));
    body.addAttributeWithName("end_msg_id", std::to_string(param.end_msg_id));
    body.addAttributeWithName("start_s_basemsgid", std::to_string(param.start_s_basemsgid));
    body.addAttributeWithName("end_s_basemsgid", std::to_string(param.end_s_basemsgid));
    body.addAttributeWithName("page_size", std::to_string(param.page_size));
    if (param.bind) {
        body.addAttributeWithName("bind_device_id", param.bind_device_id);
        body.addAttributeWithName("bind_key", param.bind_key);
    }
    packet->addTextContent(body.compactXMLString());
    owner->sendPacket(
        packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (!result) return;
            if (error || !answer) return result(nullptr, error);
            auto page = std::make_shared<KoIMSGetOfflineMsgResult>();
            const std::int32_t code = answer->getResponseCode();
            page->setAckCode(code);
            if (code == 200 || code == 201 || code == 202 || code == 210) {
                const std::int32_t type = answer->getIntHeader("type", -1);
                page->chatType = type == 0 ? 1 : type == 1 ? 2 : 0;
                if (type == 1) page->gid = answer->getLonglongHeader("gid", 0);
                page->lastTime = answer->getLonglongHeader("last_time", 0);
                page->lastID = answer->getLonglongHeader("last_id", 0);
                page->messageData = answer->getContent();
            }
            result(page, Error());
        });
}

void KOIMSQueryModule::queryGetPubAccountOfflineMsgWithParam(const KoIMSGetPublicOfflineMsgRequest& param,
                                                             PublicOfflineResult result) {
    WorkerPool::shared().post(
        [weak = std::weak_ptr<IKOIMSClient>(client()), param, result = std::move(result)]() mutable {
            const auto owner = weak.lock();
            if (!owner) {
                const Error error = clientGoneError("get_msg_list");
                if (result) result(nullptr, error);
                return;
            }
            auto packet = request(*owner, "get_msg_list", kQueryVersion1_1);
            packet->addIntHeader("xp-type", 1);
            packet->addLonglongHeader("uid", owner->getCurrentUserID());
            XmlElement body = XmlElement::elementWithName("get_msg_list");
            body.addAttributeWithName("type", std::to_string(param.type));
            body.addAttributeWithName("chat_id", std::to_string(param.chatId));
            body.addAttributeWithName("start_mid", std::to_string(param.startMId));
            body.addAttributeWithName("order_type", std::to_string(param.orderType));
            body.addAttributeWithName("size", std::to_string(param.size));
            packet->addTextContent(body.compactXMLString());
            packet->setType(KOIMSPacket::kPublicAccount);
            owner->sendPacket(packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer,
                                                                   const Error& error) {
                if (!result) return;
                if (error || !answer) return result(nullptr, error);
                auto page = std::make_shared<KoIMSGetPublicOfflineMsgResult>();
                page->setAckCode(answer->getResponseCode());
                page->setData(
                    KoIMSGetPublicOfflineMsgResult::extractPublicOfflineMsgFromPacket(answer->getContent()));
                page->nextMId = answer->getLonglongHeader("next_mid", 0);
                result(page, Error());
            });
        });
}

void KOIMSQueryModule::querySysmsgWithType(std::int32_t page) {
    const auto owner = client();
    if (!owner) {
        clientGoneError("sysmsg");
        return;
    }
    auto packet = request(*owner, "sysmsg", kQueryVersion1_2);
    packet->addLonglongHeader("uid", owner->getCurrentUserID());
    packet->addIntHeader("page", static_cast<std::uint32_t>(page));
    owner->sendPacket(packet, [](const std::shared_ptr<KOIMSPacket>&, const Error&) {});
}

}  // namespace ko
