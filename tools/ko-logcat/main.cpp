// ko-logcat [--escape] [--decode NAME] FILE...: prints the records of the
// client's rolling log files ("Log/<user id>/logtrace*.log" under the data
// folder), one record per output line, in file order.
//
// A record's payload is the log line as the log entry point stored it, which
// scrambles its lines. How a payload becomes text is chosen with --decode from
// the table kDecoders below: "raw" (the default) prints the stored bytes
// exactly as they are; "log" undoes the scrambling with the log key of the
// deployment settings (ZANTOKO_DEPLOYMENT_FILE, else the installed file) and
// prints the lines as they were logged. A key-less deployment is an error.
//
// --escape writes "\" as "\\", line feed, carriage return and tab as "\n",
// "\r" and "\t" and every other control byte as "\xNN", so that each record is
// exactly one line of output however its text looks.
//
// Exit status: 0 when every file was read to its end, 1 when a file could not
// be read or ends inside a record (its records before that one are still
// printed; the reason goes to standard error), 2 on wrong usage.
#include "Biz/Log/LogHelper.h"
#include "Biz/Log/LogRecordReader.h"
#include "Biz/Log/RC4Cipher.h"
#include "platform/Deployment.h"
#include "platform/Hex.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Decoder = std::string (*)(std::string_view payload);

std::string rawPayload(std::string_view payload) {
    return std::string(payload);
}

// The key is read once, when the decoder is chosen (see parseArguments()).
std::string g_logKey;

std::string descrambledLine(std::string_view payload) {
    return ko::RC4Cipher::RC4DecryteWithNSDataOrign(payload, g_logKey);
}

struct NamedDecoder {
    const char* name;
    Decoder decode;
    bool needsLogKey;
};

constexpr NamedDecoder kDecoders[] = {
    {"raw", &rawPayload, false},
    {"log", &descrambledLine, true},
};

const NamedDecoder* findDecoder(std::string_view name) {
    for (const NamedDecoder& decoder : kDecoders)
        if (name == decoder.name) return &decoder;
    return nullptr;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            ko::Hex::appendByte(out, byte, ko::Hex::kUpper);
        } else {
            out += c;
        }
    }
    return out;
}

void usage(std::FILE* to) {
    std::fputs(
        "usage: ko-logcat [--escape] [--decode NAME] FILE...\n"
        "Prints the records of the client's rolling log files (logtrace*.log), one a line.\n"
        "  --decode NAME  how a record becomes text; \"raw\" (default) prints the stored bytes,\n"
        "                 \"log\" descrambles the log lines with the deployment's log key\n"
        "  --escape       writes \\, line breaks, tabs and other control bytes as escapes\n",
        to);
}

struct Options {
    const NamedDecoder* decoder = &kDecoders[0];
    bool escape = false;
    std::vector<const char*> files;
};

// Answers -1 when the arguments are fine, else the exit status to leave with.
int parseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        }
        if (arg == "--escape") {
            options.escape = true;
        } else if (arg == "--decode" && i + 1 < argc) {
            options.decoder = findDecoder(argv[++i]);
            if (!options.decoder) {
                std::fprintf(stderr, "ko-logcat: unknown decoder \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (arg == "--") {
            for (++i; i < argc; ++i) options.files.push_back(argv[i]);
        } else if (!arg.empty() && arg.front() == '-') {
            usage(stderr);
            return 2;
        } else {
            options.files.push_back(argv[i]);
        }
    }
    if (options.files.empty()) {
        usage(stderr);
        return 2;
    }
    if (options.decoder->needsLogKey) {
        g_logKey = ko::Deployment::instance().string(ko::LogHelper::kLogKeySetting).value_or("");
        if (g_logKey.empty()) {
            std::fprintf(stderr, "ko-logcat: the deployment settings hold no \"%s\"\n",
                         ko::LogHelper::kLogKeySetting);
            return 2;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parseArguments(argc, argv, options); status >= 0) return status;
    int status = 0;
    for (const char* file : options.files) {
        const ko::LogRecordReader::Result result = ko::LogRecordReader::readFile(file);
        for (const std::string& record : result.records) {
            std::string text = options.decoder->decode(record);
            if (options.escape) text = escaped(text);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        }
        if (!result.ok()) {
            std::fflush(stdout);
            std::fprintf(stderr, "ko-logcat: %s: %s\n", file, result.message.c_str());
            status = 1;
        }
    }
    return status;
}
