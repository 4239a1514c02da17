// ko-imserver: the loopback IM server as a program.
//
//   ko-imserver [--port P]... [--config FILE] [--keys FILE] [--out DIR]
//               [--io-threads N] [--max-connections N] [--idle-timeout SECONDS]
//               [--ready-keys N]
//
// Listens on 127.0.0.1 (each --port, repeatable; none or 0: a free port) and
// prints its ports on standard output as one line, separated by blanks, once
// it is ready. --config names the account file (format: AccountBook.h; sample:
// tools/imserver/sample-accounts.json); without it the server knows no
// account. --keys names the key file with the private halves (format:
// ServerKeys.h); without it a fresh key set is made. --out writes the public
// halves and the client settings into DIR (ServerKeys.h).
//
// Load settings: --io-threads (default 4) threads run the connections;
// --max-connections (default 10000) are open at once, and more are closed as
// they are accepted; a connection that sends nothing for --idle-timeout
// seconds (default 600; 0: never) is closed; --ready-keys (default 32)
// per-connection RSA keys are kept generated ahead of need. An accept error
// (out of descriptors, say) is reported on standard error and accepting
// resumes after a short back-off. The program keeps no record of the frames
// it receives.
//
// Standard input takes one command a line, each answered on standard output
// with "pushed <n>" (the number of links past their handshake that got it):
//   kickout [REASON]   the forced logout
//   query KEY          a user-query answer carrying KEY
//   push TEXT          any packet; "\n" and "\r" in TEXT stand for line ends
// Requests the server has no responder for are acknowledged with code 200.
// It runs until SIGINT or SIGTERM.
//
// Exit status: 0 after a signal, 1 when the account file, the key file, a
// port or the output folder fails (the reason on standard error, nothing on
// standard output, no file changed but those in DIR), 2 on wrong usage.
#include "AccountBook.h"
#include "ImServer.h"
#include "LoginResponders.h"
#include "RequestAcknowledger.h"
#include "ServerKeys.h"
#include "ServerPackets.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
    std::vector<int> ports;
    std::optional<std::string> config, keys, out;
    ko::imserver::ImServerOptions server;
};

void usage(std::FILE* to) {
    std::fputs(
        "usage: ko-imserver [--port P]... [--config FILE] [--keys FILE] [--out DIR]\n"
        "Loopback IM server on 127.0.0.1; prints its ports on one line when ready.\n"
        "  --port P       listen on P (repeatable; 0 or none: a free port)\n"
        "  --config FILE  accounts and their behaviours (JSON)\n"
        "  --keys FILE    private key set (JSON); default: a fresh one\n"
        "  --out DIR      write the public keys (DER) and client settings into DIR\n"
        "  --io-threads N          threads that run the connections (default 4)\n"
        "  --max-connections N     connections open at once (default 10000)\n"
        "  --idle-timeout SECONDS  close a connection silent this long (default 600; 0: never)\n"
        "  --ready-keys N          per-connection RSA keys kept ready (default 32)\n"
        "Commands on standard input: kickout [REASON] | query KEY | push TEXT\n",
        to);
}

std::optional<int> portOf(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

// A whole number from `low` to `high`; nullopt otherwise.
std::optional<long> countOf(const std::string& text, long low, long high) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long value = std::stol(text);
    return value >= low && value <= high ? std::optional<long>(value) : std::nullopt;
}

// nullopt on wrong usage (the reason already printed).
std::optional<Options> parse(int argc, char** argv) {
    Options options;
    options.server.ioThreads = 4;
    options.server.maxConnections = 10000;
    options.server.idleTimeout = std::chrono::seconds(600);
    options.server.readyKeys = 32;
    options.server.recordFrames = false;
    struct Count {
        const char* name;
        long low, high;
        std::function<void(long)> set;
    };
    const Count counts[] = {
        {"--io-threads", 1, 256, [&](long n) { options.server.ioThreads = static_cast<int>(n); }},
        {"--max-connections", 1, 1000000,
         [&](long n) { options.server.maxConnections = static_cast<std::size_t>(n); }},
        {"--idle-timeout", 0, 86400, [&](long n) { options.server.idleTimeout = std::chrono::seconds(n); }},
        {"--ready-keys", 0, 1024, [&](long n) { options.server.readyKeys = static_cast<std::size_t>(n); }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            std::exit(0);
        }
        const Count* count = nullptr;
        for (const Count& c : counts)
            if (arg == c.name) count = &c;
        if (i + 1 >= argc ||
            (!count && arg != "--port" && arg != "--config" && arg != "--keys" && arg != "--out")) {
            std::fprintf(stderr, "ko-imserver: %s: %s\n", arg.c_str(),
                         i + 1 >= argc ? "missing value or unknown option" : "unknown option");
            usage(stderr);
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (count) {
            const auto n = countOf(value, count->low, count->high);
            if (!n) {
                std::fprintf(stderr, "ko-imserver: %s %s: not a whole number from %ld to %ld\n", count->name,
                             value.c_str(), count->low, count->high);
                return std::nullopt;
            }
            count->set(*n);
        } else if (arg == "--port") {
            const auto port = portOf(value);
            if (!port) {
                std::fprintf(stderr, "ko-imserver: --port %s: not a port number\n", value.c_str());
                return std::nullopt;
            }
            options.ports.push_back(*port);
        } else {
            (arg == "--config" ? options.config : arg == "--keys" ? options.keys : options.out) = value;
        }
    }
    if (options.ports.empty()) options.ports.push_back(0);
    return options;
}

// "\n" and "\r" in a command's text stand for the line ends.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            out += text[++i] == 'n' ? '\n' : '\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads commands until standard input ends.
void serveCommands(ko::imserver::ImServer& server) {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        std::string packet;
        if (word == "kickout")
            packet = ko::imserver::ServerPackets::kickout(rest);
        else if (word == "query" && !rest.empty())
            packet = ko::imserver::ServerPackets::userQuery(0, rest);
        else if (word == "push" && !rest.empty())
            packet = unescape(rest);
        if (packet.empty()) {
            if (!word.empty()) std::cout << "unknown command: " << word << std::endl;
            continue;
        }
        std::cout << "pushed " << server.push(packet) << std::endl;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) return kUsage;

    ko::imserver::AccountBook accounts;
    if (options->config) {
        ko::Error error;
        auto book = ko::imserver::AccountBook::fromFile(*options->config, &error);
        if (!book) {
            std::fprintf(stderr, "ko-imserver: accounts: %s\n", error.message.c_str());
            return kFailed;
        }
        accounts = *book;
    }
    std::optional<kotest::RsaHandshakeServer> keys;
    if (options->keys) {
        ko::Error error;
        keys = ko::imserver::ServerKeys::load(*options->keys, &error);
        if (!keys) {
            std::fprintf(stderr, "ko-imserver: keys: %s\n", error.message.c_str());
            return kFailed;
        }
    } else {
        keys.emplace();
    }

    // Signals are taken by one thread with sigwait; every other thread keeps
    // them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ko::imserver::ImServer server(*keys, options->server);
    std::vector<int> ports;
    for (int wanted : options->ports) {
        const int port = server.listen(wanted);
        if (port == 0) {
            std::fprintf(stderr, "ko-imserver: port %d: cannot listen on 127.0.0.1\n", wanted);
            return kFailed;
        }
        ports.push_back(port);
    }
    ko::imserver::LoginResponders::install(server, accounts);
    server.setFallbackResponder(ko::imserver::requestAcknowledger());
    if (options->out) {
        ko::Error error;
        if (!ko::imserver::ServerKeys::writeClientSettings(*keys, ports, *options->out, &error)) {
            std::fprintf(stderr, "ko-imserver: out: %s\n", error.message.c_str());
            return kFailed;
        }
    }

    std::string line;
    for (int port : ports) line += (line.empty() ? "" : " ") + std::to_string(port);
    std::cout << line << std::endl;

    std::thread commands([&server] { serveCommands(server); });
    commands.detach();  // a read of standard input cannot be interrupted
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    std::cout.flush();
    std::_Exit(0);  // the command thread may still sit in its read
}
