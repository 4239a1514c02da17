#include "Biz/DB/DbErrorStatistic.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/ThreadStack.h"

#include <cstdint>
#include <system_error>

namespace ko {

void sendDbErrorStatistic(IStatisticManager* statistics, int errorType, const std::string& message,
                          const std::filesystem::path& databasePath) {
    KO_LOG(LogHelper::kWarning, "数据库异常堆栈:\r\n" + ThreadStack::currentCallStack());
    if (!statistics) return;
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(databasePath, sizeError);
    statistics->sendCommonEventLog("db_error", {{"error_type", errorType},
                                                {"error_msg", message},
                                                {"db_size", sizeError ? 0 : static_cast<std::int64_t>(size)},
                                                {"disk_info", MiscHelper::diskInfo()},
                                                {"app_runtime", statistics->getAppRunTime()}});
}

}  // namespace ko
