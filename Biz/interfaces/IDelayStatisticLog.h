// ko::IDelayStatisticLog: the delayed statistics of the application logger:
// records kept on disk and sent after the next sign-in. The logger will
// implement it over its delayed-statistics file; until then the user
// interface logs the record instead.
//
// Thread affinity: implementations are safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace ko {

class IDelayStatisticLog {
public:
    virtual ~IDelayStatisticLog() = default;

    // Appends one record, the operation and the detail joined by ";".
    virtual void logDelayStatistic(std::string_view op, std::string_view detail) = 0;
    // The stored records, each {"op", "detail"}; empty when there are none.
    virtual nlohmann::ordered_json getDelayStatisticLogs() = 0;
    // Deletes every stored record.
    virtual void removeDelayStatisticLogs() = 0;
};

}  // namespace ko
