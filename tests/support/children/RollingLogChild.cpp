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

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool reportProgress(long long n) {
    const std::string line = std::to_string(n) + "\n";
    return ::write(1, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: ko-rollinglog-child DIR FIRST [--fsize BYTES] [--count N]\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    long long next = std::atoll(argv[2]);
    long long count = -1;
    const struct rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--fsize") == 0) {
            struct rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(std::atoll(argv[i + 1]));
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        } else if (std::strcmp(argv[i], "--count") == 0) {
            count = std::atoll(argv[i + 1]);
        }
    }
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
        if (!reportProgress(next - 1)) return 4;
    }
    return 0;
}
