// ko-corelog-child DIR FIRST [--fsize BYTES] [--count N]: opens the core's log
// file in DIR (size limit 10,240 bytes, so files roll often) and writes one
// line per numbered record (kotest::killTestRecord) from record FIRST on,
// printing each record's number once its line is in the file. Runs until it
// is killed, or for N records. --fsize sets the file size limit, so a write
// that passes it is cut at that byte and the child dies of SIGXFSZ.
#include "support/KillRestartKit.h"
#include "support/children/KillChildArgs.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

#include <string>

int main(int argc, char** argv) {
    kotest::KillChildArgs args;
    if (const int status = kotest::readKillChildArgs(
            argc, argv, "usage: ko-corelog-child DIR FIRST [--fsize BYTES] [--count N]\n", args))
        return status;
    const char* dir = args.dir;
    long long next = args.first;
    const long long count = args.count;
    if (!kocore::OpenKoCoreLogFile(dir, kocore::kLogMinSizeLimit, "log writer child")) return 5;
    const long long end = count >= 0 ? next + count : -1;
    for (; end < 0 || next < end; ++next) {
        const std::string text = kotest::killTestRecord(next);
        if (kocore::Write2file(kocore::kLogTagError, text.data(), 0, static_cast<int>(text.size())) !=
            kocore::kLogWritten)
            return 6;
        if (!kotest::reportKillChildProgress(next)) return 4;
    }
    return 0;
}
