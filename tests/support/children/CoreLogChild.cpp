// ko-corelog-child DIR FIRST [--fsize BYTES] [--count N]: opens the core's log
// file in DIR (size limit 10,240 bytes, so files roll often) and writes one
// line per numbered record (kotest::killTestRecord) from record FIRST on,
// printing each record's number once its line is in the file. Runs until it
// is killed, or for N records. --fsize sets the file size limit, so a write
// that passes it is cut at that byte and the child dies of SIGXFSZ.
#include "support/KillRestartKit.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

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
        std::fputs("usage: ko-corelog-child DIR FIRST [--fsize BYTES] [--count N]\n", stderr);
        return 2;
    }
    const char* dir = argv[1];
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
    if (!kocore::OpenKoCoreLogFile(dir, kocore::kLogMinSizeLimit, "log writer child")) return 5;
    const long long end = count >= 0 ? next + count : -1;
    for (; end < 0 || next < end; ++next) {
        const std::string text = kotest::killTestRecord(next);
        if (kocore::Write2file(kocore::kLogTagError, text.data(), 0, static_cast<int>(text.size())) !=
            kocore::kLogWritten)
            return 6;
        if (!reportProgress(next)) return 4;
    }
    return 0;
}
