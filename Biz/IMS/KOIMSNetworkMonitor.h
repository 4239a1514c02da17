// ko::IKOIMSNetworkMonitor: what the IM client asks of its network monitor
// (started with the session, asked on waking from sleep).
// KOIMSReachableNetworkMonitor stands in until the real monitor is built: it
// always answers reachable.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>

namespace ko {

class IKOIMSNetworkMonitor {
public:
    virtual ~IKOIMSNetworkMonitor() = default;
    virtual void startMonitor() = 0;
    virtual void stopMonitor() = 0;
    virtual bool reachable() const = 0;
    virtual std::int32_t getNetworkStatus() const = 0;
};

class KOIMSReachableNetworkMonitor final : public IKOIMSNetworkMonitor {
public:
    static constexpr std::int32_t kReachable = 1;
    void startMonitor() override {}
    void stopMonitor() override {}
    bool reachable() const override { return true; }
    std::int32_t getNetworkStatus() const override { return kReachable; }
};

}  // namespace ko
