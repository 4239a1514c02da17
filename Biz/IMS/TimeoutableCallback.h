// ko::TimeoutableCallback: the completion of one pending request, run exactly
// once: with the answer packet (`callback`), or with the time-out error
// ("com.zanto", -100, userInfo {"seq": seq}) once `timeoutLength` seconds have
// passed without one (`doTimeout`).
//
//     auto pending = TimeoutableCallback::create(completion, clock);
//     pending->setSeq(seq);
//     pending->setSendingCache(table);       // removes itself from it on time-out
//     pending->setCallbackQueue(queue);      // where the time-out runs
//     table->insert(seq, pending);
//     pending->setTimeoutLength(packet.timeoutLength());
//     pending->startTimeout();
//
// The timer holds the callback weakly: once its owner has released it, the
// timer finds nothing. A time-out of 0 is posted to the queue at once.
//
// Thread affinity: `callback` and `doTimeout` may race from any threads; a
// lock of the callback's own makes the completion run once, and the
// completion runs under that lock, so it must not call back into the same
// callback. Lock order: this callback's lock, then its table's.
#pragma once

#include "Biz/IMS/KOIMSTypes.h"
#include "platform/Clock.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ko {

class OperationQueue;
class TimeoutableCallbackTable;

class TimeoutableCallback : public std::enable_shared_from_this<TimeoutableCallback> {
    struct PassKey {};

public:
    static constexpr const char* kDefaultDispatchQueueName = "kDefaultDispatchQueue";
    static constexpr std::uint64_t kDefaultTimeoutLength = 10;  // seconds

    // `clock` times the time-out (none: the default clock).
    static std::shared_ptr<TimeoutableCallback> create(KOIMSPacketCallback callBackBlock,
                                                       std::shared_ptr<Clock> clock = nullptr);
    TimeoutableCallback(PassKey, KOIMSPacketCallback callBackBlock, std::shared_ptr<Clock> clock);
    ~TimeoutableCallback();
    TimeoutableCallback(const TimeoutableCallback&) = delete;
    TimeoutableCallback& operator=(const TimeoutableCallback&) = delete;

    // The concurrent queue "kDefaultDispatchQueue", for callbacks given no queue.
    static std::shared_ptr<OperationQueue> defaultDispatchQueue();

    // Arms the one-shot timer of `timeoutLength` seconds.
    void startTimeout();
    // Completes with the answer, unless already done.
    void callback(const std::shared_ptr<KOIMSPacket>& answer);
    // Completes with the time-out error, unless already done; removes the
    // table entry first.
    void doTimeout();

    // Done: the completion has run, whichever way.
    bool isTimeout() const;

    std::int64_t seq() const;
    void setSeq(std::int64_t seq);
    std::shared_ptr<OperationQueue> callbackQueue() const;
    void setCallbackQueue(std::shared_ptr<OperationQueue> queue);
    std::shared_ptr<TimeoutableCallbackTable> sendingCache() const;
    void setSendingCache(std::shared_ptr<TimeoutableCallbackTable> table);
    std::uint64_t timeoutLength() const;
    void setTimeoutLength(std::uint64_t seconds);
    // A second completion the owner may keep here and run itself; never called by this class.
    KOIMSPacketCallback customTimeoutCallback() const;
    void setCustomTimeoutCallback(KOIMSPacketCallback block);

    std::string description() const;

private:
    const KOIMSPacketCallback m_callBackBlock;
    const std::shared_ptr<Clock> m_clock;

    mutable std::mutex m_lock;  // the completion's: taken by callback() and doTimeout()
    bool m_isTimeout = false;

    mutable std::mutex m_fieldLock;  // guards the settable fields below
    std::int64_t m_seq = 0;
    std::shared_ptr<OperationQueue> m_callbackQueue;
    // Weak: the table holds its callbacks, and a table dropped with requests
    // still pending must not be kept alive by them.
    std::weak_ptr<TimeoutableCallbackTable> m_sendingCache;
    std::uint64_t m_timeoutLength = kDefaultTimeoutLength;
    KOIMSPacketCallback m_customTimeoutCallback;
    Clock::TimerId m_timer = 0;
};

}  // namespace ko
