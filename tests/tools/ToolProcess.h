// A program of the build as a child process with pipes on its three standard
// streams: the end-to-end tests of ko-imserver and ko-democlient start them so.
#pragma once

#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kotest {

class ToolProcess {
public:
    ToolProcess(const std::string& program, const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
    }
    ~ToolProcess() {
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_in, m_out, m_err})
            if (fd >= 0) close(fd);
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // One line of standard output; nullopt when none came in time or it ended.
    std::optional<std::string> readLine() { return nextLine(m_out, m_outText); }
    // One line of standard error, the same way.
    std::optional<std::string> readErrorLine() { return nextLine(m_err, m_errText); }

    void command(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    int inputFd() const { return m_in; }
    // Ends standard input: the program reads its end.
    void closeInput() {
        if (m_in >= 0) close(m_in);
        m_in = -1;
    }

    // Waits for the end; the exit code, or -1 when it ended otherwise.
    int wait() {
        if (m_status < 0) {
            waitpid(m_pid, &m_status, 0);
            while (readSome(m_out, m_outText, 0) || readSome(m_err, m_errText, 0)) {
            }
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    int terminate() {
        kill(m_pid, SIGTERM);
        return wait();
    }
    const std::string& errorText() const { return m_errText; }
    const std::string& outputText() const { return m_outText; }

private:
    static std::optional<std::string> nextLine(int fd, std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kGenerousTimeout;
        for (;;) {
            const std::size_t newline = text.find('\n');
            if (newline != std::string::npos) {
                std::string line = text.substr(0, newline);
                text.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(fd, text, static_cast<int>(left.count()))) return std::nullopt;
        }
    }

    static bool readSome(int fd, std::string& into, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_status = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    std::string m_outText, m_errText;
};

}  // namespace kotest
