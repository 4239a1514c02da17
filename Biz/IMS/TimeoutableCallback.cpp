// One pending request's completion with its time-out. The timer runs on the
// injected clock and only posts to the callback queue; the completion itself
// runs there (time-out) or on the answering thread (answer).
#include "Biz/IMS/TimeoutableCallback.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/TimeoutableCallbackTable.h"
#include "Biz/Log/LogHelper.h"
#include "platform/OperationQueue.h"

#include <chrono>
#include <cstdio>

namespace ko {

namespace {

// A concurrent queue: its operations run side by side on the worker pool.
constexpr int kConcurrentQueueWidth = 64;

void log(LogHelper::LogLevel level, const char* function, int line, const std::string& text) {
    LogHelper::logWithLevel(level, LogHelper::tag(function, line), text);
}

}  // namespace

std::shared_ptr<TimeoutableCallback> TimeoutableCallback::create(KOIMSPacketCallback callBackBlock,
                                                                 std::shared_ptr<Clock> clock) {
    return std::make_shared<TimeoutableCallback>(PassKey{}, std::move(callBackBlock), std::move(clock));
}

TimeoutableCallback::TimeoutableCallback(PassKey, KOIMSPacketCallback callBackBlock,
                                         std::shared_ptr<Clock> clock)
    : m_callBackBlock(std::move(callBackBlock)), m_clock(clock ? std::move(clock) : Clock::defaultClock()) {}

TimeoutableCallback::~TimeoutableCallback() {
    // A timer still armed would only find the callback gone; free its slot now.
    if (m_timer != 0) m_clock->cancel(m_timer);
    log(LogHelper::kDebug, __func__, __LINE__, ">>>TimeoutableCallback dealloc " + std::to_string(m_seq));
}

std::shared_ptr<OperationQueue> TimeoutableCallback::defaultDispatchQueue() {
    // Never destroyed: time-outs may still be posted while the process exits.
    static const auto* queue = new std::shared_ptr<OperationQueue>(
        std::make_shared<OperationQueue>(kDefaultDispatchQueueName, kConcurrentQueueWidth));
    return *queue;
}

std::string TimeoutableCallback::description() const {
    const std::lock_guard lock(m_fieldLock);
    return "<TimeoutableCallback seq=" + std::to_string(m_seq) +
           " timeout=" + std::to_string(m_timeoutLength) + "s>";
}

void TimeoutableCallback::startTimeout() {
    log(LogHelper::kDebug, __func__, __LINE__, ">>>startTimeout " + description());
    std::shared_ptr<OperationQueue> queue = callbackQueue();
    if (!queue) queue = defaultDispatchQueue();
    const std::uint64_t seconds = timeoutLength();
    auto fire = [weak = weak_from_this(), queue] {
        queue->addOperation([weak] {
            if (const auto self = weak.lock()) self->doTimeout();
        });
    };
    if (seconds == 0) return fire();
    const Clock::TimerId timer = m_clock->scheduleAfter(std::chrono::seconds(seconds), std::move(fire));
    const std::lock_guard lock(m_fieldLock);
    if (m_timer != 0) m_clock->cancel(m_timer);
    m_timer = timer;
}

void TimeoutableCallback::callback(const std::shared_ptr<KOIMSPacket>& answer) {
    const std::lock_guard lock(m_lock);
    if (m_isTimeout) return;
    m_isTimeout = true;
    if (m_callBackBlock) m_callBackBlock(answer, Error());
}

void TimeoutableCallback::doTimeout() {
    const std::lock_guard lock(m_lock);
    if (m_isTimeout) return;
    const std::int64_t number = seq();
    if (const auto table = sendingCache()) table->remove(number, this);
    m_isTimeout = true;
    char line[64];
    std::snprintf(line, sizeof line, "Packet Timeout seq=%d", static_cast<int>(number));
    log(LogHelper::kWarning, __func__, __LINE__, line);
    const Error error(kKOIMSTimeoutErrorDomain, kKOIMSTimeoutErrorCode, "the request timed out",
                      {{kKOIMSSeqKey, number}});
    if (m_callBackBlock) m_callBackBlock(nullptr, error);
}

bool TimeoutableCallback::isTimeout() const {
    const std::lock_guard lock(m_lock);
    return m_isTimeout;
}

std::int64_t TimeoutableCallback::seq() const {
    const std::lock_guard lock(m_fieldLock);
    return m_seq;
}

void TimeoutableCallback::setSeq(std::int64_t seq) {
    const std::lock_guard lock(m_fieldLock);
    m_seq = seq;
}

std::shared_ptr<OperationQueue> TimeoutableCallback::callbackQueue() const {
    const std::lock_guard lock(m_fieldLock);
    return m_callbackQueue;
}

void TimeoutableCallback::setCallbackQueue(std::shared_ptr<OperationQueue> queue) {
    const std::lock_guard lock(m_fieldLock);
    m_callbackQueue = std::move(queue);
}

std::shared_ptr<TimeoutableCallbackTable> TimeoutableCallback::sendingCache() const {
    const std::lock_guard lock(m_fieldLock);
    return m_sendingCache.lock();
}

void TimeoutableCallback::setSendingCache(std::shared_ptr<TimeoutableCallbackTable> table) {
    const std::lock_guard lock(m_fieldLock);
    m_sendingCache = std::move(table);
}

std::uint64_t TimeoutableCallback::timeoutLength() const {
    const std::lock_guard lock(m_fieldLock);
    return m_timeoutLength;
}

void TimeoutableCallback::setTimeoutLength(std::uint64_t seconds) {
    const std::lock_guard lock(m_fieldLock);
    m_timeoutLength = seconds;
}

KOIMSPacketCallback TimeoutableCallback::customTimeoutCallback() const {
    const std::lock_guard lock(m_fieldLock);
    return m_customTimeoutCallback;
}

void TimeoutableCallback::setCustomTimeoutCallback(KOIMSPacketCallback block) {
    const std::lock_guard lock(m_fieldLock);
    m_customTimeoutCallback = std::move(block);
}

}  // namespace ko
