// What the kill-and-restart tests of the log writers share with the writer
// children they start: the numbered records both sides agree on, starting a
// child with its progress on a pipe, and killing it at a chosen record.
//
// A child writes records numbered from a given first one and, each time a
// batch has reached its writer's file, prints the number of the last record
// of the batch on its own line to standard output; any other line it prints
// there is a note (what its writer logged). The parent reads those
// lines and sends SIGKILL once the count it picked has been reported; a child
// may also die on its own when it was given a file size limit to run into
// (SIGXFSZ), which cuts a write at an exact byte.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kotest {

// The text of record n: its number first, then filler of a length that varies
// with n (0 to 599 bytes), so records cross every boundary a writer has.
inline std::string killTestRecord(long long n) {
    std::string text = "n=" + std::to_string(n) + ";";
    const auto filler = static_cast<std::size_t>((n * 7919) % 600);
    text.append(filler, static_cast<char>('a' + n % 26));
    return text;
}

// The number at the front of a record's text; -1 when there is none.
inline long long killTestNumber(std::string_view text) {
    if (text.size() < 3 || text.substr(0, 2) != "n=") return -1;
    long long n = 0;
    std::size_t i = 2;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
    return (i > 2 && i < text.size() && text[i] == ';') ? n : -1;
}

struct WriterChildEnd {
    long long lastReported = -1;     // the last number the child reported; -1 for none
    bool killedByParent = false;     // SIGKILL was sent at the chosen count
    int signal = 0;                  // the signal that ended it, 0 when it exited
    int exitStatus = -1;             // its exit status when it exited
    std::string startError;          // why it could not be started
    std::vector<std::string> notes;  // the lines that were not progress
};

// Starts argv with standard output on a pipe and standard error appended to
// errFile, reads its progress, sends SIGKILL once killAt has been reported
// (never, for a negative killAt), and reaps it.
inline WriterChildEnd runWriterChild(const std::vector<std::string>& argv,
                                     const std::filesystem::path& errFile, long long killAt) {
    WriterChildEnd end;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        end.startError = "pipe failed";
        return end;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        end.startError = "cannot start " + argv[0] + ": " + std::to_string(spawned);
        return end;
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t lineEnd = 0;
        while ((lineEnd = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, lineEnd);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                end.lastReported = std::stoll(line);
            else
                end.notes.push_back(line);
            pending.erase(0, lineEnd + 1);
        }
        if (!end.killedByParent && killAt >= 0 && end.lastReported >= killAt) {
            ::kill(pid, SIGKILL);
            end.killedByParent = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    return end;
}

}  // namespace kotest
