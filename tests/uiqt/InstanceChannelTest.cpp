// The instance channel inside one process: the lock decides who serves, the
// served socket passes good lines to the handler and drops bad ones with a
// WARNING while serving on, and a socket file left behind is taken over.
#include "UI/qt/InstanceChannel.h"
#include "UI/qt/InstanceFolder.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace instance_channel_test {

namespace fs = std::filesystem;
using ko::InstanceChannel;
using ko::InstanceMessage;
using ko::InstanceVerb;

// Runs the Qt loop until `done` holds; false after a generous bound (a hang).
bool spinChannelUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

fs::path channelFolder(const std::string& name) {
    const fs::path folder = kotest::dataRoot() / "rt" / name;
    fs::create_directories(folder.parent_path());
    return folder;
}

std::unique_ptr<InstanceChannel> serve(const fs::path& folder, const std::string& base = "inst") {
    auto outcome = InstanceChannel::open(folder, base, InstanceMessage{});
    if (auto* error = std::get_if<ko::Error>(&outcome)) ADD_FAILURE() << error->describe();
    auto* channel = std::get_if<std::unique_ptr<InstanceChannel>>(&outcome);
    return channel ? std::move(*channel) : nullptr;
}

// A client connection of its own, for bytes no well-behaved launch sends.
class RawClient {
public:
    explicit RawClient(const fs::path& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~RawClient() { ::close(m_fd); }
    void write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server closed on us: the caller checks for that
            done += static_cast<std::size_t>(n);
        }
    }
    void finish() { ::shutdown(m_fd, SHUT_WR); }
    // True once the server has closed this connection.
    bool closedByServer() const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int m_fd = -1;
};

struct Received {
    std::vector<InstanceMessage> messages;
    InstanceChannel::Handler handler() {
        return [this](const InstanceMessage& message) { messages.push_back(message); };
    }
};

int droppedWarnings(const kotest::LogCapture& log) {
    int count = 0;
    for (const auto& line : log.lines())
        if (line.level == ko::PlatformLog::kWarning && line.tag == "InstanceChannel" &&
            line.message.find("dropped") != std::string::npos)
            ++count;
    return count;
}

TEST(InstanceChannelTest, ASecondOpenHandsItsMessageToTheFirst) {
    const fs::path folder = channelFolder("handover");
    auto first = serve(folder);
    ASSERT_TRUE(first);
    Received received;
    first->setHandler(received.handler());

    const InstanceMessage link{InstanceVerb::url, "ko://chat/42", "token-9"};
    auto second = InstanceChannel::open(folder, "inst", link);
    ASSERT_TRUE(std::holds_alternative<InstanceChannel::HandedOver>(second));
    ASSERT_TRUE(spinChannelUntil([&] { return received.messages.size() == 1; }));
    EXPECT_EQ(received.messages[0], link);
}

TEST(InstanceChannelTest, BadLinesAreDroppedWithAWarningAndTheChannelServesOn) {
    kotest::LogCapture log;
    auto channel = serve(channelFolder("bad-lines"));
    ASSERT_TRUE(channel);
    Received received;
    channel->setHandler(received.handler());

    // Each on a connection of its own, as separate launches would.
    const std::vector<std::string> bad = {
        std::string(InstanceMessage::kMaxLineBytes + 1, 'a'),
        "{\"verb\":",
        R"({"verb":"format-disk"})",
        R"({"verb":"url","argument":7})",
        R"({"verb":"url","argument":"ko://x\r\nforged"})",
    };
    for (const std::string& line : bad)
        ASSERT_FALSE(InstanceChannel::send(channel->socketPath(), line)) << line.substr(0, 40);
    ASSERT_TRUE(spinChannelUntil([&] { return droppedWarnings(log) == static_cast<int>(bad.size()); }));

    // Several lines on one connection: the bad ones between the good ones do
    // not stop the rest, and the last line may lack its newline.
    RawClient client(channel->socketPath());
    client.write(
        "garbage\n{\"verb\":\"show\"}\n{\"verb\":\"nope\"}\n\n{\"verb\":\"url\",\"argument\":\"ko://last\"}");
    client.finish();
    ASSERT_TRUE(spinChannelUntil([&] { return received.messages.size() == 2; }));
    EXPECT_EQ(received.messages[0].verb, InstanceVerb::show);
    EXPECT_EQ(received.messages[1], (InstanceMessage{InstanceVerb::url, "ko://last", ""}));
    EXPECT_EQ(droppedWarnings(log), static_cast<int>(bad.size()) + 3);

    ASSERT_FALSE(InstanceChannel::send(channel->socketPath(), R"({"verb":"reopen"})"));
    ASSERT_TRUE(spinChannelUntil([&] { return received.messages.size() == 3; }));
    EXPECT_EQ(received.messages[2].verb, InstanceVerb::reopen);
}

TEST(InstanceChannelTest, AnEndlessLineIsCutOffAtTheLimitAndItsConnectionClosed) {
    kotest::LogCapture log;
    auto channel = serve(channelFolder("endless"));
    ASSERT_TRUE(channel);
    Received received;
    channel->setHandler(received.handler());

    RawClient client(channel->socketPath());
    const std::string chunk(8192, 'x');
    // The server must close before the client has written far past the limit.
    for (int i = 0; i < 64 && !client.closedByServer(); ++i) {
        client.write(chunk);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(spinChannelUntil([&] { return client.closedByServer(); }));
    EXPECT_EQ(droppedWarnings(log), 1);
    EXPECT_TRUE(received.messages.empty());

    ASSERT_FALSE(InstanceChannel::send(channel->socketPath(), R"({"verb":"show"})"));
    ASSERT_TRUE(spinChannelUntil([&] { return received.messages.size() == 1; }));
}

TEST(InstanceChannelTest, MessagesWaitForTheHandlerAndKeepTheirOrder) {
    auto channel = serve(channelFolder("waiting"));
    ASSERT_TRUE(channel);
    channel->post(InstanceMessage{InstanceVerb::url, "ko://own", ""});
    // The server reads the line before it closes the connection: once it
    // has, the line has arrived while no handler was set.
    RawClient client(channel->socketPath());
    client.write("{\"verb\":\"show\"}\n");
    client.finish();
    ASSERT_TRUE(spinChannelUntil([&] { return client.closedByServer(); }));

    Received received;
    channel->setHandler(received.handler());
    ASSERT_EQ(received.messages.size(), 2u);
    EXPECT_EQ(received.messages[0].argument, "ko://own");
    EXPECT_EQ(received.messages[1].verb, InstanceVerb::show);
}

TEST(InstanceChannelTest, ASocketFileLeftBehindIsTakenOver) {
    const fs::path folder = channelFolder("stale");
    ASSERT_FALSE(ko::InstanceFolder::prepare(folder));
    const fs::path socketPath = folder / "inst.socket";
    {
        // A bound socket whose owner is gone: the file stays, nobody listens.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::exists(socketPath));
    EXPECT_EQ(InstanceChannel::send(socketPath, "{}").code, InstanceChannel::kNoAnswer);

    auto channel = serve(folder);
    ASSERT_TRUE(channel);
    Received received;
    channel->setHandler(received.handler());
    ASSERT_FALSE(InstanceChannel::send(socketPath, R"({"verb":"reopen"})"));
    ASSERT_TRUE(spinChannelUntil([&] { return received.messages.size() == 1; }));
}

TEST(InstanceChannelTest, ClosingRemovesTheSocketAndFreesTheLock) {
    const fs::path folder = channelFolder("closing");
    auto channel = serve(folder);
    ASSERT_TRUE(channel);
    const fs::path socketPath = channel->socketPath();
    channel.reset();
    EXPECT_FALSE(fs::exists(socketPath));
    EXPECT_TRUE(serve(folder));
}

TEST(InstanceChannelTest, ALockHolderThatNeverListensIsReportedNotWaitedOnForever) {
    const fs::path folder = channelFolder("silent");
    ASSERT_FALSE(ko::InstanceFolder::prepare(folder));
    const int holder = ::open((folder / "inst.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    auto outcome = InstanceChannel::open(folder, "inst", InstanceMessage{}, std::chrono::milliseconds(0));
    ::close(holder);
    ASSERT_TRUE(std::holds_alternative<ko::Error>(outcome));
    EXPECT_EQ(std::get<ko::Error>(outcome).code, InstanceChannel::kNoAnswer);
}

TEST(InstanceChannelTest, AnUnsafeFolderIsRefusedBeforeAnythingIsOpened) {
    const fs::path folder = channelFolder("unsafe");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    auto outcome = InstanceChannel::open(folder, "inst", InstanceMessage{});
    ASSERT_TRUE(std::holds_alternative<ko::Error>(outcome));
    EXPECT_EQ(std::get<ko::Error>(outcome).domain, ko::InstanceFolder::kErrorDomain);
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace instance_channel_test
