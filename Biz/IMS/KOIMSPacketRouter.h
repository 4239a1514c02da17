// ko::KOIMSPacketRouter: the IM client's half that matches packets: it keeps
// the completions of sent requests by sequence number, and takes every
// received packet to its place.
//
//   received bytes ─parse─> acknowledgement ─> the pending completion of its
//                                              sequence number (none: dropped)
//                         └> anything else   ─> the module of its command word
//                                              (exact word) ─> the handler of
//                                              its "method" (none: dropped)
//
// Dropped packets are logged. Time-outs run on `timeoutQueue` (the process's
// concurrent "KoCallBackDispatchQueue" unless another is given), timed by the
// injected clock.
//
// Thread affinity: every member is safe from any thread. The module registry
// is filled before the first packet arrives and only read afterwards; the
// caller decides where received packets are handled (the client's "dataQueue").
#pragma once

#include "Biz/IMS/KOIMSTypes.h"
#include "platform/Clock.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ko {

class KOIMSMoudle;
class KOIMSPacket;
class OperationQueue;
class TimeoutableCallbackTable;

class KOIMSPacketRouter {
public:
    static constexpr const char* kCallBackDispatchQueueName = "KoCallBackDispatchQueue";

    // `clock` times the time-outs (none: the default clock); `timeoutQueue`
    // runs them (none: sharedDispathQueue()).
    explicit KOIMSPacketRouter(std::shared_ptr<Clock> clock = nullptr,
                               std::shared_ptr<OperationQueue> timeoutQueue = nullptr);
    ~KOIMSPacketRouter();
    KOIMSPacketRouter(const KOIMSPacketRouter&) = delete;
    KOIMSPacketRouter& operator=(const KOIMSPacketRouter&) = delete;

    // The process-wide concurrent queue "KoCallBackDispatchQueue".
    static std::shared_ptr<OperationQueue> sharedDispathQueue();

    // Serves the command word with the module (one module may serve several).
    void registerModule(std::string word, std::shared_ptr<KOIMSMoudle> module);
    std::shared_ptr<KOIMSMoudle> moduleForWord(std::string_view word) const;

    // Keeps `callBack` under the packet's sequence number until the answer or
    // the packet's time-out; call before the bytes leave.
    void addPendingCallback(const KOIMSPacket& packet, KOIMSPacketCallback callBack);
    std::size_t pendingCount() const;
    // Fails every pending request once with the time-out error, on the
    // calling thread and outside the table's lock.
    void cleanSendCache();

    // One packet as the core delivered it.
    void handleDataArrivedWithData(std::string_view bytes);
    // A parsed packet: an acknowledgement completes its request, anything else
    // goes to its module.
    void handlePacket(const std::shared_ptr<KOIMSPacket>& packet);
    // A notification fetched while offline, routed as a live one.
    void dispatchOfflineSysMsg(const std::shared_ptr<KOIMSPacket>& packet);

private:
    const std::shared_ptr<Clock> m_clock;
    const std::shared_ptr<OperationQueue> m_timeoutQueue;
    const std::shared_ptr<TimeoutableCallbackTable> m_sendingCache;
    std::map<std::string, std::shared_ptr<KOIMSMoudle>, std::less<>> m_modules;
};

}  // namespace ko
