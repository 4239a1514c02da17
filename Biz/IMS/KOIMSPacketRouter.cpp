// Matching of answers to pending requests and routing of notifications to
// their modules. Nothing here waits: completions and handlers run on the
// thread that hands the packet in, time-outs on the time-out queue.
#include "Biz/IMS/KOIMSPacketRouter.h"

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/TimeoutableCallback.h"
#include "Biz/IMS/TimeoutableCallbackTable.h"
#include "Biz/Log/LogHelper.h"
#include "platform/OperationQueue.h"

#include <limits>

namespace ko {

namespace {

constexpr int kConcurrentQueueWidth = 64;

void logDropped(int line, const std::string& text) {
    LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag("KOIMSPacketRouter", line), text);
}

}  // namespace

KOIMSPacketRouter::KOIMSPacketRouter(std::shared_ptr<Clock> clock,
                                     std::shared_ptr<OperationQueue> timeoutQueue)
    : m_clock(clock ? std::move(clock) : Clock::defaultClock()),
      m_timeoutQueue(timeoutQueue ? std::move(timeoutQueue) : sharedDispathQueue()),
      m_sendingCache(std::make_shared<TimeoutableCallbackTable>()) {}

KOIMSPacketRouter::~KOIMSPacketRouter() = default;

std::shared_ptr<OperationQueue> KOIMSPacketRouter::sharedDispathQueue() {
    static const auto* queue = new std::shared_ptr<OperationQueue>(
        std::make_shared<OperationQueue>(kCallBackDispatchQueueName, kConcurrentQueueWidth));
    return *queue;
}

void KOIMSPacketRouter::registerModule(std::string word, std::shared_ptr<KOIMSMoudle> module) {
    m_modules[std::move(word)] = std::move(module);
}

std::shared_ptr<KOIMSMoudle> KOIMSPacketRouter::moduleForWord(std::string_view word) const {
    const auto it = m_modules.find(word);
    return it == m_modules.end() ? nullptr : it->second;
}

void KOIMSPacketRouter::addPendingCallback(const KOIMSPacket& packet, KOIMSPacketCallback callBack) {
    auto pending = TimeoutableCallback::create(std::move(callBack), m_clock);
    const std::int64_t seq = packet.getSeqNum();
    pending->setSeq(seq);
    pending->setSendingCache(m_sendingCache);
    pending->setCallbackQueue(m_timeoutQueue);
    m_sendingCache->insert(seq, pending);
    pending->setTimeoutLength(packet.timeoutLength());
    pending->startTimeout();
}

std::size_t KOIMSPacketRouter::pendingCount() const {
    return m_sendingCache->count();
}

void KOIMSPacketRouter::cleanSendCache() {
    for (const auto& pending : m_sendingCache->snapshot()) pending->doTimeout();
}

void KOIMSPacketRouter::handleDataArrivedWithData(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        logDropped(__LINE__, "packet too large: " + std::to_string(bytes.size()) + " bytes");
        return;
    }
    auto packet = std::make_shared<KOIMSPacket>();
    if (packet->parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())) == 0) {
        logDropped(__LINE__, "malformed packet dropped: " + std::to_string(bytes.size()) + " bytes");
        return;
    }
    LogHelper::logRecvPacket(packet->getPacketBuffer());
    handlePacket(packet);
}

void KOIMSPacketRouter::handlePacket(const std::shared_ptr<KOIMSPacket>& packet) {
    if (packet->isAck()) {
        // Taken out of the table first, so the completion runs outside its lock.
        if (const auto pending = m_sendingCache->take(packet->getSeqNum())) return pending->callback(packet);
        logDropped(__LINE__, "answer without a pending request: " + packet->wsFirstLine());
        return;
    }
    dispatchOfflineSysMsg(packet);
}

void KOIMSPacketRouter::dispatchOfflineSysMsg(const std::shared_ptr<KOIMSPacket>& packet) {
    const std::string word = packet->wsCmd();
    const auto module = moduleForWord(word);
    if (!module) {
        logDropped(__LINE__, "no module for command \"" + word + "\": " + packet->wsFirstLine());
        return;
    }
    if (!module->handleNotification(packet))
        logDropped(__LINE__, "module \"" + word + "\" does not handle method \"" +
                                 packet->getStringHeader("method", "") + "\"");
}

}  // namespace ko
