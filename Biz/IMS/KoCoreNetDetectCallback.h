// ko::KoCoreNetDetectCallback: a network detection's result, parsed and sent
// to the statistics as a "cmd" record.
//
// Thread affinity: called on the core's detection thread or netDetect's caller.
#pragma once

#include "KoCoreCallbacks.h"

#include <memory>

namespace ko {

class IStatisticManager;

class KoCoreNetDetectCallback final : public kocore::IKoCoreNetDetectCallback {
public:
    explicit KoCoreNetDetectCallback(std::weak_ptr<IStatisticManager> statistics)
        : m_statistics(std::move(statistics)) {}
    void reportNetStatus(const char* json) override;

private:
    const std::weak_ptr<IStatisticManager> m_statistics;
};

}  // namespace ko
