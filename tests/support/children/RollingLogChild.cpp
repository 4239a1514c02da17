// ko-rollinglog-child DIR FIRST [--fsize BYTES] [--count N]: writes numbered
// records (kotest::killTestRecord) through a RollingFileLogger under DIR for
// user 1, from record FIRST on, in flushed batches of one to five records, and
// prints the number of each batch's last record once the batch is in the file.
// Runs until it is killed, or for N records. --fsize sets the file size limit,
// so a write that passes it is cut at that byte and the child dies of SIGXFSZ.
// Files roll every 16 KiB and 200 are kept. What the logger logs about
// itself goes to standard output as "[tag] message" lines, as notes: a pipe
// is not held to the file size limit.
#include "Biz/Log/RollingFileLogger.h"
#include "platform/PlatformLog.h"
#include "support/KillRestartKit.h"
#include "support/children/KillChildArgs.h"

#include <string>

int main(int argc, char** argv) {
    kotest::KillChildArgs args;
    if (const int status = kotest::readKillChildArgs(
            argc, argv, "usage: ko-rollinglog-child DIR FIRST [--fsize BYTES] [--count N]\n", args))
        return status;
    const std::filesystem::path dir = args.dir;
    long long next = args.first;
    const long long count = args.count;
    ko::PlatformLog::setSink([](int, std::string_view tag, std::string_view message) {
        const std::string line = "[" + std::string(tag) + "] " + std::string(message) + "\n";
        (void)!::write(1, line.data(), line.size());
    });
    ko::RollingFileLogger logger([] { return std::int64_t{1}; }, ko::Clock::system(), dir);
    logger.setOutputFileMaxSize(16 * 1024);
    logger.setOutputFileMaxCount(200);
    const long long end = count >= 0 ? next + count : -1;
    while (end < 0 || next < end) {
        long long batch = 1 + next % 5;
        if (end >= 0 && next + batch > end) batch = end - next;
        for (long long i = 0; i < batch; ++i, ++next) {
            const std::string text = kotest::killTestRecord(next);
            const auto length = ko::RollingFileLogger::encodeLength(static_cast<std::uint32_t>(text.size()));
            logger.appendLogCache(text, std::string_view(length.data(), length.size()));
        }
        logger.flushLog();
        if (!kotest::reportKillChildProgress(next - 1)) return 4;
    }
    return 0;
}
