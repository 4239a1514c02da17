// ko::sendDbErrorStatistic: the "db_error" statistics event of the user
// database, sent by the pool (corruption met by a connection) and by the
// message tables (a failed redirection): the calling thread's stack goes to
// the log at WARNING first, then the event carries the error type, the
// message, the database file's size, the disk space and the run time.
//
// Thread affinity: any thread.
#pragma once

#include <filesystem>
#include <string>

namespace ko {

class IStatisticManager;

void sendDbErrorStatistic(IStatisticManager* statistics, int errorType, const std::string& message,
                          const std::filesystem::path& databasePath);

}  // namespace ko
