// ko-democlient: a small console client that uses only the IM core's public
// boundary (KoCoreEnv, KoCoreSession and the callbacks). It logs in, posts one
// request and prints its acknowledgement, prints a pushed notification, logs
// out, and prints every login state as it happens.
//
//   ko-democlient --server HOST:PORT --account NAME
//                 (--password-file FILE | --password-stdin | --password TEXT)
//                 [--settings DEPLOYMENT.json] [--timeout SECONDS] [--no-push]
//
// The password is the first line of FILE or of standard input (its line end
// left off); --password TEXT shows it to anyone who lists the processes, and
// stays for quick trials only. One of the three at most.
//
// --settings names the deployment file with the server's root public keys
// (ko-imserver --out DIR writes DIR/deployment.json); without it the
// process's own deployment settings apply. Exit status: 0 when every step
// succeeded, 1 when one failed or timed out (the reason on standard error),
// 2 on wrong usage. A password file that cannot be read, or an empty first
// line, is a failure (status 1) reported before any connection.
#include "KoCoreEnv.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
    std::string host;
    std::string port;
    std::string account;
    std::string password;
    std::optional<std::string> passwordFile;
    bool passwordStdin = false;
    int passwordWays = 0;  // how many of the three ways were given
    std::optional<std::string> settings;
    int timeoutSeconds = 10;
    bool waitForPush = true;
};

void usage(std::FILE* to) {
    std::fputs(
        "usage: ko-democlient --server HOST:PORT --account NAME\n"
        "                     (--password-file FILE | --password-stdin | --password TEXT)\n"
        "                     [--settings DEPLOYMENT.json] [--timeout SECONDS] [--no-push]\n"
        "The password is the first line of FILE or of standard input.\n",
        to);
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    std::string server;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-push") {
            o.waitForPush = false;
            continue;
        }
        if (arg == "--password-stdin") {
            o.passwordStdin = true;
            ++o.passwordWays;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--server")
            server = value;
        else if (arg == "--account")
            o.account = value;
        else if (arg == "--password") {
            o.password = value;
            ++o.passwordWays;
        } else if (arg == "--password-file") {
            o.passwordFile = value;
            ++o.passwordWays;
        } else if (arg == "--settings")
            o.settings = value;
        else if (arg == "--timeout") {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || seconds < 1 || seconds > 3600) return std::nullopt;
            o.timeoutSeconds = static_cast<int>(seconds);
        } else {
            return std::nullopt;
        }
    }
    const auto colon = server.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == server.size() || o.account.empty() ||
        o.passwordWays > 1)
        return std::nullopt;
    o.host = server.substr(0, colon);
    o.port = server.substr(colon + 1);
    if (o.port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return o;
}

// The first line of `in`, its line end left off; nullopt when there is none
// or it is empty.
std::optional<std::string> passwordLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

// Reads the password from the file or standard input when asked to; false
// with the reason on standard error when it cannot.
bool readPassword(Options& o) {
    if (o.passwordFile) {
        std::ifstream file(*o.passwordFile, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "ko-democlient: --password-file %s: cannot be read\n",
                         o.passwordFile->c_str());
            return false;
        }
        const auto line = passwordLine(file);
        if (!line) {
            std::fprintf(stderr, "ko-democlient: --password-file %s: its first line is empty\n",
                         o.passwordFile->c_str());
            return false;
        }
        o.password = *line;
    } else if (o.passwordStdin) {
        const auto line = passwordLine(std::cin);
        if (!line) {
            std::fputs("ko-democlient: --password-stdin: no password on standard input\n", stderr);
            return false;
        }
        o.password = *line;
    }
    return true;
}

const char* stateName(kocore::_LoginState_T state) {
    static const char* const kNames[] = {"LS_UNLOGIN", "LS_LOGGEDIN", "LS_RETRYING", "LS_RETRYCOUNTING",
                                         "LS_OFFLINE", "LS_NULL",     "LS_LOGGING"};
    return state >= 0 && state <= kocore::LS_LOGGING ? kNames[state] : "LS_?";
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The first line and, when there is one, the method named in the header.
std::string brief(const std::string& packet) {
    std::string line = firstLine(packet);
    const auto at = packet.find("\nmethod:");
    if (at != std::string::npos) {
        const auto start = at + 8;
        line += " (method " + packet.substr(start, packet.find_first_of("\r\n", start) - start) + ")";
    }
    return line;
}

// What the callbacks saw, guarded by one lock; main waits on it.
class Board {
public:
    void update(const std::function<void()>& change) {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    bool waitFor(std::chrono::seconds limit, const std::function<bool()>& done) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, done);
    }
    void print(const std::string& line) {
        std::lock_guard lock(m_printMutex);
        std::cout << line << std::endl;
    }

    // Guarded by the board's lock.
    std::vector<std::pair<kocore::_LoginState_T, unsigned>> states;
    std::vector<std::pair<std::string, long long>> packets;

private:
    std::mutex m_mutex;
    std::mutex m_printMutex;
    std::condition_variable m_changed;
};

class StateCallback final : public kocore::ILoginCallback {
public:
    explicit StateCallback(Board& board) : m_board(board) {}
    void notify(kocore::_LoginState_T state, unsigned int code,
                const kocore::_LoginResult_T* result) override {
        std::string line = std::string("state ") + stateName(state) + " code " + std::to_string(code);
        if (result && result->imid && *result->imid) line += std::string(" imid ") + result->imid;
        m_board.print(line);
        m_board.update([&] { m_board.states.emplace_back(state, code); });
    }

private:
    Board& m_board;
};

class EventCallback final : public kocore::IEvtCallback {
public:
    explicit EventCallback(Board& board) : m_board(board) {}
    void notify(const char* data, int len, long long logid) override {
        if (!data || len <= 0) return;
        std::string text(data, static_cast<std::size_t>(len));
        m_board.update([&] { m_board.packets.emplace_back(std::move(text), logid); });
    }
    void onError(unsigned int code, int arg, const char*, int) override {
        if (code == kocore::KOCORE_EVT_SEND_FAILED)
            m_board.print("event " + std::to_string(code) + " (send failed)");
        (void)arg;
    }
    void onDnsLookup(const char*, int, int) override {}
    void onRiskInfoRequired(kocore::risk_params* params) override {
        params->model = "ko-democlient";
        params->os_version = "Linux";
        params->lt = "1";
    }
    std::string onApnInfo() override { return "empty"; }

private:
    Board& m_board;
};

// Core log lines go to standard error, errors only.
class LogSink final : public kocore::ILogCallback {
public:
    void d(const char*, int) override {}
    void i(const char*, int) override {}
    void w(const char*, int) override {}
    void e(const char* text, int len) override { write("error", text, len); }

private:
    static void write(const char* level, const char* text, int len) {
        std::string line(text, static_cast<std::size_t>(len > 0 ? len : 0));
        while (!line.empty() && (line.front() == '\n' || line.front() == '\r')) line.erase(0, 1);
        std::fprintf(stderr, "kocore %s: %s\n", level, line.c_str());
    }
};

int fail(const std::string& why) {
    std::fprintf(stderr, "ko-democlient: %s\n", why.c_str());
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-h" || std::string(argv[i]) == "--help") {
            usage(stdout);
            return 0;
        }
    }
    std::optional<Options> options = parse(argc, argv);
    if (!options) {
        usage(stderr);
        return kUsage;
    }
    if (!readPassword(*options)) return kFailed;
    // The core reads its deployment settings (the server's root keys) on first use.
    if (options->settings) setenv("ZANTOKO_DEPLOYMENT_FILE", options->settings->c_str(), 1);
    const std::chrono::seconds limit(options->timeoutSeconds);

    Board board;
    StateCallback states(board);
    EventCallback events(board);
    LogSink log;

    kocore::KoCoreEnv env;
    env.initEnv("", kocore::LICT_DESKTOP);
    env.enableLog(1);
    env.set_log_callback(&log);
    const std::string config = R"({"host": {"host_port": [")" + options->port +
                               R"("], "host_name_static": [")" + options->host + R"("]}})";
    kocore::KoCoreSession* session = env.createSession(config.c_str());
    if (!session || !session->initSession()) return fail("the core session did not start");
    session->set_state_callback(&states);
    session->set_notify_callback(&events);

    int status = 0;
    const auto finish = [&](int code) {
        session->set_notify_callback(nullptr);
        session->set_state_callback(nullptr);
        env.destroySession(session);
        env.deinitEnv();
        return code;
    };

    kocore::_LoginInfo_T info;
    info.account = options->account.c_str();
    info.password = options->password.c_str();
    std::cout << "login " << options->account << " at " << options->host << ":" << options->port << std::endl;
    if (!session->login(&info, &states)) return finish(fail("login was refused at once"));
    std::optional<std::pair<kocore::_LoginState_T, unsigned>> outcome;
    board.waitFor(limit, [&] {
        for (const auto& s : board.states) {
            if (s.first == kocore::LS_LOGGEDIN || s.first == kocore::LS_UNLOGIN ||
                s.first == kocore::LS_OFFLINE || s.first == kocore::LS_RETRYCOUNTING) {
                outcome = s;
                return true;
            }
        }
        return false;
    });
    if (!outcome) return finish(fail("no login answer in time"));
    if (outcome->first != kocore::LS_LOGGEDIN)
        return finish(fail("login failed with code " + std::to_string(outcome->second)));

    // One request and its acknowledgement, matched by sequence number.
    const unsigned seq = session->seq();
    const long long logid = session->next_logid();
    const std::string request = "msg 1.0 R " + std::to_string(seq) + "\r\nmethod:send\r\nto:bob\r\n\r\n";
    const std::string ackPrefix = "msg 1.0 A " + std::to_string(seq);
    std::cout << "post logid " << logid << ": " << firstLine(request) << std::endl;
    const kocore::_DirectMessage_T message{request.data(), static_cast<int32_t>(request.size())};
    if (!session->postMessage(&message, logid)) return finish(fail("the post was refused"));
    std::optional<std::pair<std::string, long long>> ack;
    board.waitFor(limit, [&] {
        for (const auto& p : board.packets)
            if (p.first.rfind(ackPrefix, 0) == 0) ack = p;
        return ack.has_value();
    });
    if (!ack) return finish(fail("no acknowledgement in time"));
    std::cout << "ack logid " << ack->second << ": " << brief(ack->first) << std::endl;

    if (options->waitForPush) {
        std::cout << "waiting for a pushed notification" << std::endl;
        std::optional<std::string> pushed;
        board.waitFor(limit, [&] {
            for (const auto& p : board.packets) {
                const std::string line = firstLine(p.first);
                if (line.find(" N ") != std::string::npos) pushed = p.first;
            }
            return pushed.has_value();
        });
        if (!pushed) {
            status = fail("no notification arrived in time");
        } else {
            std::cout << "notification: " << brief(*pushed) << std::endl;
        }
    }

    session->logout();
    const bool loggedOut = board.waitFor(
        limit, [&] { return !board.states.empty() && board.states.back().first == kocore::LS_UNLOGIN; });
    if (!loggedOut) status = fail("no logout state in time");
    std::cout << (status == 0 ? "done" : "done with errors") << std::endl;
    return finish(status);
}
