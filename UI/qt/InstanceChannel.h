// ko::InstanceChannel: keeps zantoko to one running instance per user and
// data folder, and carries a later launch's request (a ko:// link, reopen,
// show, screenshot) to it.
//
// In the private folder (ko::InstanceFolder) live a lock file and a local
// socket, both named after the data folder. A launch that takes the lock
// (flock, held for the process's life, released by the kernel even after
// SIGKILL) is the instance: it removes any socket file a killed instance
// left behind and listens. A launch that finds the lock taken connects,
// writes its ko::InstanceMessage as one line and is done. The instance may
// still be starting (lock taken, not listening yet), so the later launch
// retries for a while, and takes the lock itself if it comes free.
//
//   open() ──lock taken by us──> Serving (listen; messages to the handler)
//     │
//     └─lock held elsewhere──> connect + write line ──> HandedOver
//                  └─not listening yet: retry until the patience runs out
//
// Every line the instance reads is bounded (InstanceMessage::kMaxLineBytes)
// and checked by InstanceMessage::parse(); a bad one is logged at WARNING and
// dropped, and the channel keeps serving. A connection that sends an
// over-long line, idles too long or exceeds the connection cap is closed.
//
// Thread affinity: made, used and destroyed on the GUI thread (the Qt loop
// delivers the socket's events there); the handler runs there too.
#pragma once

#include "UI/qt/InstanceMessage.h"
#include "platform/Error.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

class QLocalServer;
class QLocalSocket;

namespace ko {

class InstanceChannel {
public:
    using Handler = std::function<void(const InstanceMessage&)>;
    static constexpr const char* kErrorDomain = "InstanceChannel";
    enum ErrorCode { kLockFailed = 1, kListenFailed = 2, kNoAnswer = 3, kSendFailed = 4, kPathTooLong = 5 };
    // How long a connection may stay without a complete line, and how many
    // may be open at once.
    static constexpr std::chrono::milliseconds kIdleLimit{10000};
    static constexpr int kMaxConnections = 16;

    // The later launch handed its message over; nothing more to do.
    struct HandedOver {};
    using Outcome = std::variant<std::unique_ptr<InstanceChannel>, HandedOver, Error>;

    // Becomes the instance, or hands `message` to the running one. `baseName`
    // names the lock (<baseName>.lock) and the socket (<baseName>.socket)
    // inside `folder`, which is prepared and checked first. The calling
    // thread waits at most `patience` for a starting instance to listen.
    static Outcome open(const std::filesystem::path& folder, const std::string& baseName,
                        const InstanceMessage& message,
                        std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
    // The base name for the current data folder (ko::Paths::appDataDir()), so
    // two data folders (as in tests) make two instances.
    static std::string defaultBaseName();

    // Writes one line to a listening socket; used by open() and by tests.
    static Error send(const std::filesystem::path& socketPath, const std::string& line);

    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    const std::filesystem::path& socketPath() const { return m_socketPath; }

    // Where messages go. Messages that arrive (or are post()ed) while no
    // handler is set wait and are handed over, in order, once one is set.
    void setHandler(Handler handler);
    // Hands a message of this process (its own command line) to the handler
    // the same way as one that came through the socket.
    void post(const InstanceMessage& message);

private:
    InstanceChannel(int lockFd, std::filesystem::path socketPath);
    Error listen();
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void onLine(const std::string& line);
    void deliverWaiting();

    int m_lockFd = -1;
    std::filesystem::path m_socketPath;
    std::unique_ptr<QLocalServer> m_server;
    int m_connections = 0;
    // Each open connection's bytes that do not end a line yet.
    std::unordered_map<QLocalSocket*, std::string> m_pending;
    Handler m_handler;
    std::deque<InstanceMessage> m_waiting;
};

}  // namespace ko
