// kocore-logcat FILE...: prints the lines of the IM core's encrypted log files,
// one per output line, in file order. The key comes from the deployment
// settings (ZANTOKO_DEPLOYMENT_FILE, else the installed deployment.json), the
// same ones the client wrote the files with.
//
// Exit status: 0 when every file was read to its end, 1 when a file could not
// be read or holds a bad record (its lines before the record are still
// printed; the reason goes to standard error), 2 on wrong usage.
#include "util/KoCoreLogReader.h"

#include <cstdio>
#include <cstring>

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: kocore-logcat FILE...\n"
        "Prints the lines of IM core log files (kocore_*.log).\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const kocore::KoCoreLogReader::Result result = kocore::KoCoreLogReader::readFile(argv[i]);
        for (const std::string& line : result.lines) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        if (!result.ok()) {
            std::fflush(stdout);
            std::fprintf(stderr, "kocore-logcat: %s: %s\n", argv[i], result.message.c_str());
            status = 1;
        }
    }
    return status;
}
