#include "Biz/Log/ProcessMsgPortCon.h"

#include "platform/PlatformLog.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ko::ProcessMsgPortCon;
namespace fs = std::filesystem;

// The log viewer's end, as small as it gets: a datagram socket bound at the port.
class PortListener {
public:
    struct Message {
        std::int32_t id;
        std::string text;
    };

    explicit PortListener(const fs::path& path, int receiveBuffer = 0) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PortListener() { close(); }

    bool isBound() const { return m_bound; }
    // Closes the socket; the file stays behind as a stale port unless `unlink`.
    void close(bool unlink = false) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (unlink) ::unlink(m_path.c_str());
    }
    std::optional<Message> receive(std::chrono::milliseconds timeout = 5s) {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        std::string buffer(256 * 1024, '\0');
        const ssize_t size = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (size < 0) return std::nullopt;
        Message message{};
        if (!ProcessMsgPortCon::decodeMessage(std::string_view(buffer.data(), size), message.id,
                                              message.text))
            return std::nullopt;
        return message;
    }

private:
    fs::path m_path;
    int m_fd = -1;
    bool m_bound = false;
};

// Points XDG_RUNTIME_DIR at a folder (or unsets it) for one test.
class RuntimeDirScope {
public:
    explicit RuntimeDirScope(const std::optional<fs::path>& dir) {
        if (const char* old = std::getenv(ProcessMsgPortCon::kRuntimeEnv)) m_old = old;
        if (dir)
            ::setenv(ProcessMsgPortCon::kRuntimeEnv, dir->c_str(), 1);
        else
            ::unsetenv(ProcessMsgPortCon::kRuntimeEnv);
    }
    ~RuntimeDirScope() {
        if (m_old)
            ::setenv(ProcessMsgPortCon::kRuntimeEnv, m_old->c_str(), 1);
        else
            ::unsetenv(ProcessMsgPortCon::kRuntimeEnv);
    }

private:
    std::optional<std::string> m_old;
};

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Removes a folder a test broke on purpose, so later tests in the same process start clean.
struct RemoveAtEnd {
    fs::path path;
    ~RemoveAtEnd() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path privateRuntimeDir() {
    const fs::path dir = kotest::dataRoot() / "xdg-runtime";
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ProcessMsgPortConTest, AMessageIsTheIdLittleEndianThenTheTextBytes) {
    EXPECT_EQ(ProcessMsgPortCon::encodeMessage("hi", 0x01020304), std::string("\x04\x03\x02\x01hi", 6));
    struct Case {
        std::int32_t id;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, ""},
        {-1, "x"},
        {INT32_MIN, "line\nwith break"},
        {INT32_MAX, "日志 \xF0\x9F\x98\x80"},
        {1700000000, std::string("nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        std::int32_t id = 0;
        std::string text;
        ASSERT_TRUE(
            ProcessMsgPortCon::decodeMessage(ProcessMsgPortCon::encodeMessage(c.text, c.id), id, text));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(text, c.text);
    }
    std::int32_t id = 0;
    std::string text;
    EXPECT_FALSE(ProcessMsgPortCon::decodeMessage("abc", id, text));
}

TEST(ProcessMsgPortConTest, WithoutARuntimeDirThePortLivesInAPrivateFolderUnderTheDataRoot) {
    RuntimeDirScope scope(std::nullopt);
    const fs::path path = ProcessMsgPortCon::portPath();
    EXPECT_EQ(path, kotest::dataRoot() / "RealTimeLog" / "com.macko.log");
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
}

TEST(ProcessMsgPortConTest, WithARuntimeDirThePortLivesInOurFolderThere) {
    const fs::path runtime = privateRuntimeDir();
    RuntimeDirScope scope(runtime);
    const fs::path path = ProcessMsgPortCon::portPath();
    EXPECT_EQ(path, runtime / "ZantoMacKo" / "com.macko.log");
    EXPECT_EQ(modeOf(path.parent_path()), 0700u);
}

TEST(ProcessMsgPortConTest, AFolderOthersCouldReachIsRefused) {
    RuntimeDirScope scope(std::nullopt);
    const fs::path folder = kotest::dataRoot() / "RealTimeLog";
    RemoveAtEnd cleanup{folder};
    fs::create_directories(folder);

    ::chmod(folder.c_str(), 0755);
    std::string why;
    EXPECT_TRUE(ProcessMsgPortCon::portPath(&why).empty());
    EXPECT_NE(why.find("open to other users (mode 755)"), std::string::npos) << why;

    // A link to a folder is not our folder, whatever it points at.
    fs::remove_all(folder);
    const fs::path target = kotest::dataRoot() / "elsewhere";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0700);
    fs::create_directory_symlink(target, folder);
    EXPECT_TRUE(ProcessMsgPortCon::portPath(&why).empty());
    EXPECT_NE(why.find("is not a folder"), std::string::npos) << why;

    if (::geteuid() == 0) {  // only root can give a folder away
        fs::remove(folder);  // the link
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(ProcessMsgPortCon::portPath(&why).empty());
        EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
    }
}

TEST(ProcessMsgPortConTest, ARelativeRuntimeDirIsRefused) {
    RuntimeDirScope scope(fs::path("relative/run"));
    std::string why;
    EXPECT_TRUE(ProcessMsgPortCon::portPath(&why).empty());
    EXPECT_NE(why.find("not an absolute path"), std::string::npos) << why;
}

// The unusable folder is reported once; the report passes through the log,
// whose sink sends to the port again: that inner call must neither recurse
// nor deadlock.
TEST(ProcessMsgPortConTest, AnUnusableFolderIsReportedOnceWithoutComingBackIn) {
    RuntimeDirScope scope(std::nullopt);
    const fs::path folder = kotest::dataRoot() / "RealTimeLog";
    RemoveAtEnd cleanup{folder};
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0777);

    ProcessMsgPortCon port;
    std::vector<std::string> reports;
    int innerResults = 0;
    ko::PlatformLog::setTap([&](int, std::string_view, std::string_view message) {
        reports.emplace_back(message);
        innerResults += port.sendMessage(message, 1) ? 1 : 100;
    });
    EXPECT_FALSE(port.sendMessage("first", 1));
    EXPECT_FALSE(port.sendMessage("second", 2));
    ko::PlatformLog::setTap({});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("real-time log port unusable"), std::string::npos);
    EXPECT_EQ(innerResults, 100);
}

TEST(ProcessMsgPortConE2E, DeliversTheIdAndTextToTheListener) {
    RuntimeDirScope scope(privateRuntimeDir());
    PortListener listener(ProcessMsgPortCon::portPath());
    ASSERT_TRUE(listener.isBound());
    ProcessMsgPortCon port;

    const std::string line = "2024-01-01 12:00:00.000 [I] 登录成功 user=42";
    ASSERT_TRUE(port.sendMessage(line, 1704110400));
    auto message = listener.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 1704110400);
    EXPECT_EQ(message->text, line);

    // A log line at its longest (18432 characters of up to four bytes each) fits one message.
    const std::string longest(18432 * 4, 'x');
    ASSERT_TRUE(port.sendMessage(longest, -7));
    message = listener.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, -7);
    EXPECT_EQ(message->text.size(), longest.size());
}

TEST(ProcessMsgPortConE2E, TheSharedInstanceDeliversThroughTheFallbackFolder) {
    RuntimeDirScope scope(std::nullopt);
    PortListener listener(ProcessMsgPortCon::portPath());
    ASSERT_TRUE(listener.isBound());
    ASSERT_TRUE(ProcessMsgPortCon::sharedInstance().sendMessage("hello", 5));
    const auto message = listener.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "hello");
    EXPECT_EQ(&ProcessMsgPortCon::sharedInstance(), &ProcessMsgPortCon::sharedInstance());
}

TEST(ProcessMsgPortConE2E, NobodyListeningAnswersFalseWellWithinTheSendTimeOut) {
    RuntimeDirScope scope(privateRuntimeDir());
    ProcessMsgPortCon port;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.sendMessage("nobody there", 1));
    EXPECT_LT(secondsSince(start), 1.0);

    // A listener that went away and left its socket file behind.
    PortListener listener(ProcessMsgPortCon::portPath());
    ASSERT_TRUE(listener.isBound());
    listener.close();
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.sendMessage("stale", 2));
    EXPECT_LT(secondsSince(start), 1.0);
}

TEST(ProcessMsgPortConE2E, AListenerThatRestartsIsFoundAgain) {
    RuntimeDirScope scope(privateRuntimeDir());
    const fs::path path = ProcessMsgPortCon::portPath();
    ProcessMsgPortCon port;
    {
        PortListener first(path);
        ASSERT_TRUE(port.sendMessage("to the first", 1));
        ASSERT_TRUE(first.receive());
        first.close(true);
    }
    PortListener second(path);
    ASSERT_TRUE(second.isBound());
    ASSERT_TRUE(port.sendMessage("to the second", 2));
    const auto message = second.receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, "to the second");
}

TEST(ProcessMsgPortConE2E, AListenerThatNeverReadsCostsAtMostTheSendTimeOutPerLine) {
    RuntimeDirScope scope(privateRuntimeDir());
    PortListener listener(ProcessMsgPortCon::portPath(), 4096);
    ASSERT_TRUE(listener.isBound());
    ProcessMsgPortCon port;
    const std::string line(4000, 'q');
    int delivered = 0;
    double failedAfter = -1;
    for (int i = 0; i < 1000 && failedAfter < 0; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (port.sendMessage(line, i))
            ++delivered;
        else
            failedAfter = secondsSince(start);
    }
    EXPECT_GT(delivered, 0);
    ASSERT_GE(failedAfter, 0) << "the listener's queue never filled";
    EXPECT_GE(failedAfter, 0.9);
    EXPECT_LT(failedAfter, 5.0);

    // Once the listener catches up, lines flow again on the same socket.
    while (listener.receive(0ms)) {
    }
    EXPECT_TRUE(port.sendMessage("after the jam", 9));
}

}  // namespace
