// ko::KOIMSOfflineDelayHandler: hides a short drop of the IM link. The core's
// offline report is held for up to 10 s and let through only when the link
// does not come back; at once when the computer has no network or sleeps;
// 1 s after the user does something that needs the server (a mapped request,
// or the notification "kTrigerOfflineDelayNotification").
//
//     idle --recordUserInfo(report), network up, awake--> delaying
//     delaying --recordUserInfo(nothing)-->  idle, statistics result 0
//     delaying --1 s after a trigger------>  report delivered, result 1
//     delaying --10 s--------------------->  report delivered, result 2
//
// Whichever comes first wins; the later ones find nothing held. Each outcome
// is sent as the common event "offline_delay" {"result": code}; a report
// delivered at once (no network, asleep) sends none.
//
// The session manager wires it to the client's hooks: `inOfflineDelayState`
// asks the handler, `trigerOfflineDelayIfNeed` passes packets while a delay
// runs, `offlineDelayBlock` reaches recordUserInfo(); `notifyOfflineBlock`
// lets the client handle the offline state and then reports the change.
//
// Thread affinity: every member is safe from any thread (the state is
// guarded; a held report is taken out under the guard, so it is delivered
// once). The waits run on the two delayed-task queues; `notifyOfflineBlock`
// runs on the thread that ends the delay, without the guard held.
#pragma once

#include "Biz/IMS/KOIMSUserStateChange.h"
#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class CancelOperationQueue;
class IKoServerManager;
class IStatisticManager;
class KOIMSPacket;
class NotificationCenter;

class KOIMSOfflineDelayHandler : public std::enable_shared_from_this<KOIMSOfflineDelayHandler> {
public:
    using NotifyOfflineBlock = std::function<void(const std::optional<KOIMSUserStateChange>& userInfo)>;
    using Mapping = std::map<std::string, std::vector<std::string>, std::less<>>;

    static constexpr const char* kTrigerOfflineDelayNotification = "kTrigerOfflineDelayNotification";
    static constexpr const char* kStatisticEvent = "offline_delay";
    static constexpr double kOfflineDelaySeconds = 10;
    static constexpr double kTrigerDelaySeconds = 1;
    enum Result : std::uint32_t { kLinkBack = 0, kUserTriggered = 1, kTimedOut = 2 };

    // Made and registered for the notification on `center` (the default
    // centre when none); unregistered when released.
    static std::shared_ptr<KOIMSOfflineDelayHandler> create(std::weak_ptr<IKoServerManager> serverManager,
                                                            std::weak_ptr<IStatisticManager> statistics,
                                                            std::shared_ptr<Clock> clock = nullptr,
                                                            NotificationCenter* center = nullptr);
    ~KOIMSOfflineDelayHandler();
    KOIMSOfflineDelayHandler(const KOIMSOfflineDelayHandler&) = delete;
    KOIMSOfflineDelayHandler& operator=(const KOIMSOfflineDelayHandler&) = delete;

    // An offline report to hold, or nothing when the link is back.
    void recordUserInfo(const std::optional<KOIMSUserStateChange>& userInfo);
    bool inOfflineDelayState() const;
    // Shortens the delay when the packet is one of the mapped requests.
    void trigerOfflineDelayIfNeed(const std::shared_ptr<KOIMSPacket>& packet);
    // Shortens the delay to 1 s, once per delay.
    void trigerOfflineDelay();
    // Delivers the held report now with the statistics result `code`.
    void notifyOffline(std::uint32_t code);
    void sendStaticsWithResult(std::uint32_t code);

    std::optional<KOIMSUserStateChange> userInfo() const;
    bool canTrigerOffline() const;
    NotifyOfflineBlock notifyOfflineBlock() const;
    void setNotifyOfflineBlock(NotifyOfflineBlock block);
    // The delayed-task queues of the 10-second and the 1-second wait.
    CancelOperationQueue& offlineDelayTimer() const { return *m_offlineDelayTimer; }
    CancelOperationQueue& trigerOfflineTimer() const { return *m_trigerOfflineTimer; }
    // The requests that shorten the delay: command word -> method words.
    static const Mapping& trigerOfflineDelayMapping();

private:
    KOIMSOfflineDelayHandler(std::weak_ptr<IKoServerManager> serverManager,
                             std::weak_ptr<IStatisticManager> statistics, std::shared_ptr<Clock> clock,
                             NotificationCenter& center);
    // Sets the held report and `canTrigerOffline` with it; guard held.
    void setUserInfoLocked(std::optional<KOIMSUserStateChange> userInfo);

    const std::weak_ptr<IKoServerManager> m_serverManager;
    const std::weak_ptr<IStatisticManager> m_statistics;
    NotificationCenter& m_center;
    std::uint64_t m_observerToken = 0;
    std::unique_ptr<CancelOperationQueue> m_offlineDelayTimer;
    std::unique_ptr<CancelOperationQueue> m_trigerOfflineTimer;

    mutable std::mutex m_lock;
    std::optional<KOIMSUserStateChange> m_userInfo;
    bool m_canTrigerOffline = false;
    NotifyOfflineBlock m_notifyOfflineBlock;
};

}  // namespace ko
