// The sending end of the real-time log port.
//
// Why a private folder: a Unix socket is reached by its path, so whoever binds
// that path first receives every log line. $XDG_RUNTIME_DIR is the user's own
// (mode 0700, owned by the user, per the XDG base directory rules); below it,
// and in the fallback under the data root, we still create our folder 0700 and
// check it with lstat() before trusting it, so a folder made by someone else,
// a link, or one whose mode was loosened is refused instead of used.
//
// Why SO_SNDTIMEO: a datagram send to a listener whose queue is full blocks
// until room frees up; the one-second send time-out bounds that wait. Sends
// to a path nobody serves fail at once (ENOENT or ECONNREFUSED).
//
// Nothing here logs while the lock is held: the logger may call back in.
#include "Biz/Log/ProcessMsgPortCon.h"

#include "Biz/Log/LogHelper.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace ko {

namespace {

constexpr const char* kProcessMsgPortConTag = "ProcessMsgPortCon";

// Set while this thread is inside sendMessage(), so a log line written from
// inside (the one report of an unusable folder) cannot come back in.
thread_local bool t_sending = false;

std::filesystem::path fail(std::string* whyNot, std::string why) {
    if (whyNot) *whyNot = std::move(why);
    return {};
}

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", mode & 0777u);
    return text;
}

}  // namespace

ProcessMsgPortCon& ProcessMsgPortCon::sharedInstance() {
    // Never destroyed: threads may still log while the process exits.
    static ProcessMsgPortCon* const instance = new ProcessMsgPortCon();
    return *instance;
}

ProcessMsgPortCon::~ProcessMsgPortCon() {
    std::lock_guard guard(m_lock);
    closeLocked();
}

std::filesystem::path ProcessMsgPortCon::portFolder(std::string* whyNot) {
    std::filesystem::path folder;
    const char* runtime = std::getenv(kRuntimeEnv);
    if (runtime && *runtime) {
        if (!std::filesystem::path(runtime).is_absolute())
            return fail(whyNot, std::string(kRuntimeEnv) + " is not an absolute path");
        folder = std::filesystem::path(runtime) / kRuntimeFolderName;
    } else {
        const std::filesystem::path root = Paths::appDataDir();
        if (!Paths::ensureDir(root)) return fail(whyNot, "cannot create " + root.string());
        folder = root / kFallbackFolderName;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(whyNot, "cannot create " + folder.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return fail(whyNot, "cannot inspect " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail(whyNot, folder.string() + " is not a folder");
    if (info.st_uid != ::geteuid()) return fail(whyNot, folder.string() + " belongs to another user");
    if ((info.st_mode & 077) != 0)
        return fail(whyNot, folder.string() + " is open to other users (mode " + octal(info.st_mode) + ")");
    return folder;
}

std::filesystem::path ProcessMsgPortCon::portPath(std::string* whyNot) {
    const std::filesystem::path folder = portFolder(whyNot);
    if (folder.empty()) return {};
    std::filesystem::path path = folder / kPortName;
    if (path.native().size() >= sizeof(sockaddr_un{}.sun_path))
        return fail(whyNot, "socket path too long: " + path.string());
    return path;
}

std::string ProcessMsgPortCon::encodeMessage(std::string_view text, std::int32_t msgID) {
    const auto id = static_cast<std::uint32_t>(msgID);
    std::string message;
    message.reserve(kHeaderSize + text.size());
    for (std::size_t i = 0; i < kHeaderSize; ++i)
        message.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
    message.append(text);
    return message;
}

bool ProcessMsgPortCon::decodeMessage(std::string_view datagram, std::int32_t& msgID, std::string& text) {
    if (datagram.size() < kHeaderSize) return false;
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < kHeaderSize; ++i)
        id |= static_cast<std::uint32_t>(static_cast<unsigned char>(datagram[i])) << (8 * i);
    msgID = static_cast<std::int32_t>(id);
    text.assign(datagram.substr(kHeaderSize));
    return true;
}

bool ProcessMsgPortCon::sendMessage(std::string_view text, std::int32_t msgID) {
    if (t_sending) return false;
    t_sending = true;
    struct Reset {
        ~Reset() { t_sending = false; }
    } reset;

    const std::string message = encodeMessage(text, msgID);
    std::string unusable;
    bool sent = false;
    {
        std::lock_guard guard(m_lock);
        // A second round only after the listener went away: it may be back.
        for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
            if (m_socket < 0) {
                const std::filesystem::path path = portPath(&unusable);
                if (path.empty()) break;
                unusable.clear();
                if (!connectTo(path)) break;
            }
            const ssize_t written = ::send(m_socket, message.data(), message.size(), MSG_NOSIGNAL);
            if (written == static_cast<ssize_t>(message.size())) {
                sent = true;
                break;
            }
            const int error = errno;
            // Time-out, interruption or a message too large: the socket is fine.
            if (written >= 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINTR ||
                error == EMSGSIZE || error == ENOBUFS)
                break;
            closeLocked();
        }
    }
    if (!unusable.empty() && !m_reportedUnusable.exchange(true))
        LogHelper::logWithLevel(LogHelper::kWarning, kProcessMsgPortConTag,
                                "real-time log port unusable: " + unusable);
    return sent;
}

bool ProcessMsgPortCon::connectTo(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);  // length checked by portPath()

    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kSendTimeout);
    timeval timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_usec = static_cast<suseconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(kSendTimeout - seconds).count());
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    m_socket = fd;
    return true;
}

void ProcessMsgPortCon::closeLocked() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

}  // namespace ko
