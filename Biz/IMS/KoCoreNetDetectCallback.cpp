// Network detection results go to the statistics as they are; a result that
// is not JSON is logged and dropped.
#include "Biz/IMS/KoCoreNetDetectCallback.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IStatisticManager.h"

namespace ko {

void KoCoreNetDetectCallback::reportNetStatus(const char* json) {
    const auto statistics = m_statistics.lock();
    if (!statistics || json == nullptr) return;
    const auto parsed = MiscHelper::objectFromJsonString(json);
    if (!parsed) {
        LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__func__, __LINE__),
                                "network detection result is not JSON");
        return;
    }
    statistics->sendStatisticLogByHttp("cmd", *parsed, false);
}

}  // namespace ko
