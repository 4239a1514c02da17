// The instance channel: the lock, the listening side and the later launch's
// side. The later launch writes with plain POSIX calls (it has no event loop
// to run and exits right after); the instance reads through QLocalServer on
// the GUI thread's loop.
#include "UI/qt/InstanceChannel.h"

#include "UI/qt/InstanceFolder.h"
#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ko {
namespace {

constexpr const char* kInstanceChannelTag = "InstanceChannel";
constexpr std::chrono::milliseconds kRetryPause{20};

Error instanceChannelError(int code, std::string message) {
    return Error(InstanceChannel::kErrorDomain, code, std::move(message));
}

}  // namespace

std::string InstanceChannel::defaultBaseName() {
    // FNV-1a over the data folder's path: stable across builds and runs.
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : Paths::appDataDir().string()) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[32];
    std::snprintf(text, sizeof text, "instance-%016llx", static_cast<unsigned long long>(hash));
    return text;
}

Error InstanceChannel::send(const std::filesystem::path& socketPath, const std::string& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.string().size() >= sizeof address.sun_path)
        return instanceChannelError(kPathTooLong, "the socket path " + socketPath.string() + " is too long");
    std::strcpy(address.sun_path, socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return instanceChannelError(kSendFailed, std::string("no socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int failure = errno;
        ::close(fd);
        // Not listening (yet): the caller may try again.
        const bool retry = failure == ENOENT || failure == ECONNREFUSED;
        return instanceChannelError(
            retry ? kNoAnswer : kSendFailed,
            "cannot connect to the running instance: " + std::string(std::strerror(failure)));
    }
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int failure = errno;
            ::close(fd);
            return instanceChannelError(
                kSendFailed, "cannot write to the running instance: " + std::string(std::strerror(failure)));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return {};
}

InstanceChannel::Outcome InstanceChannel::open(const std::filesystem::path& folder,
                                               const std::string& baseName, const InstanceMessage& message,
                                               std::chrono::milliseconds patience) {
    if (Error error = InstanceFolder::prepare(folder)) return error;
    const std::filesystem::path lockPath = folder / (baseName + ".lock");
    const std::filesystem::path socketPath = folder / (baseName + ".socket");
    if (socketPath.string().size() >= sizeof(sockaddr_un{}.sun_path))
        return instanceChannelError(kPathTooLong, "the socket path " + socketPath.string() + " is too long");
    const std::string line = message.toLine();
    if (line.size() > InstanceMessage::kMaxLineBytes)
        return instanceChannelError(
            kSendFailed,
            "the request is longer than " + std::to_string(InstanceMessage::kMaxLineBytes) + " bytes");

    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return instanceChannelError(
            kLockFailed, "cannot open the lock file " + lockPath.string() + ": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    Error lastError;
    for (;;) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            std::unique_ptr<InstanceChannel> channel(new InstanceChannel(lockFd, socketPath));
            if (Error error = channel->listen()) return error;
            return channel;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int failure = errno;
            ::close(lockFd);
            return instanceChannelError(kLockFailed,
                                        "cannot lock " + lockPath.string() + ": " + std::strerror(failure));
        }
        lastError = send(socketPath, line);
        if (!lastError) {
            ::close(lockFd);
            return HandedOver{};
        }
        if (lastError.code != kNoAnswer || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kRetryPause);
    }
    ::close(lockFd);
    return lastError.code == kNoAnswer
               ? instanceChannelError(kNoAnswer, "another zantoko holds " + lockPath.string() +
                                                     " but does not answer on its socket")
               : lastError;
}

InstanceChannel::InstanceChannel(int lockFd, std::filesystem::path socketPath)
    : m_lockFd(lockFd), m_socketPath(std::move(socketPath)) {}

InstanceChannel::~InstanceChannel() {
    if (m_server) {
        for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) m_pending.erase(socket);
        m_server->close();
        m_server.reset();
    }
    // The socket file goes before the lock is released, so the next instance
    // never sees a live lock with a dead socket of ours.
    ::unlink(m_socketPath.c_str());
    ::close(m_lockFd);
}

Error InstanceChannel::listen() {
    // Holding the lock, any socket file here was left by an instance that died.
    if (::unlink(m_socketPath.c_str()) == 0)
        PlatformLog::info(kInstanceChannelTag, "took over the socket left by an ended instance");
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(QString::fromStdString(m_socketPath.string())))
        return instanceChannelError(kListenFailed, "cannot listen on " + m_socketPath.string() + ": " +
                                                       m_server->errorString().toStdString());
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { onNewConnection(); });
    return {};
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
            PlatformLog::warning(kInstanceChannelTag,
                                 "too many connections from other launches; one refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        m_pending[socket];
        socket->setReadBufferSize(static_cast<qint64>(InstanceMessage::kMaxLineBytes) + 2);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(kIdleLimit);
        auto close = [this, socket] {
            if (m_pending.erase(socket) == 0) return;
            --m_connections;
            socket->abort();
            socket->deleteLater();
        };
        QObject::connect(idle, &QTimer::timeout, socket, [close] {
            PlatformLog::warning(kInstanceChannelTag,
                                 "a connection from another launch idled too long; closed");
            close();
        });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, idle] {
            idle->start(kIdleLimit);
            onReadyRead(socket);
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, close] {
            onReadyRead(socket);
            const auto found = m_pending.find(socket);
            if (found != m_pending.end() && !found->second.empty()) {
                // The sender closed after a last line without its newline.
                const std::string line = std::move(found->second);
                found->second.clear();
                onLine(line);
            }
            close();
        });
        if (socket->bytesAvailable() > 0) onReadyRead(socket);
    }
}

void InstanceChannel::onReadyRead(QLocalSocket* socket) {
    char chunk[16384];
    for (;;) {
        const auto found = m_pending.find(socket);
        if (found == m_pending.end()) return;
        std::string& bytes = found->second;
        const qint64 n = socket->read(chunk, sizeof chunk);
        if (n <= 0) return;
        bytes.append(chunk, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = bytes.find('\n')) != std::string::npos) {
            const std::string line = bytes.substr(0, newline);
            bytes.erase(0, newline + 1);
            onLine(line);
            // The handler may have ended this connection.
            if (m_pending.find(socket) == m_pending.end()) return;
        }
        if (bytes.size() > InstanceMessage::kMaxLineBytes) {
            PlatformLog::warning(kInstanceChannelTag, "dropped a line from another launch: over " +
                                                          std::to_string(InstanceMessage::kMaxLineBytes) +
                                                          " bytes; connection closed");
            m_pending.erase(socket);
            --m_connections;
            socket->abort();
            socket->deleteLater();
            return;
        }
    }
}

void InstanceChannel::onLine(const std::string& line) {
    auto parsed = InstanceMessage::parse(line);
    if (const Error* error = std::get_if<Error>(&parsed)) {
        PlatformLog::warning(kInstanceChannelTag, "dropped a line from another launch: " + error->describe());
        return;
    }
    const InstanceMessage& message = std::get<InstanceMessage>(parsed);
    PlatformLog::info(kInstanceChannelTag,
                      std::string("request from another launch: ") + InstanceMessage::verbName(message.verb));
    post(message);
}

void InstanceChannel::setHandler(Handler handler) {
    m_handler = std::move(handler);
    deliverWaiting();
}

void InstanceChannel::post(const InstanceMessage& message) {
    m_waiting.push_back(message);
    deliverWaiting();
}

void InstanceChannel::deliverWaiting() {
    while (m_handler && !m_waiting.empty()) {
        InstanceMessage message = std::move(m_waiting.front());
        m_waiting.pop_front();
        Handler handler = m_handler;
        handler(message);
    }
}

}  // namespace ko
