// The user-defaults store: a JSON object in memory, mirrored to one file.
//
// Writes go to "<file>.tmp-<pid>" in the target folder, are flushed with
// fsync, then renamed over the file: rename within one file system is atomic.
// The folder is created when missing. Nothing here logs values: a key's value
// may be personal.
#include "platform/UserDefaults.h"

#include "platform/Paths.h"
#include "platform/PlatformLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kUserDefaultsTag = "UserDefaults";

bool writeWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes bytes to file through a temporary sibling and a rename.
bool replaceFile(const fs::path& file, const std::string& bytes, std::string& why) {
    if (!Paths::ensureDir(file.parent_path())) {
        why = "cannot create " + file.parent_path().string();
        return false;
    }
    fs::path temp = file;
    temp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = temp.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeWhole(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) why = temp.string() + ": " + std::strerror(errno);
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        why = file.string() + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults store(Paths::configDir() / (std::string(kStandardDomain) + ".json"));
    return store;
}

UserDefaults::UserDefaults(fs::path file) : m_file(std::move(file)) {}

void UserDefaults::loadLocked() const {
    if (m_loaded) return;
    m_loaded = true;
    std::error_code ec;
    if (!fs::exists(m_file, ec)) return;
    std::ifstream in(m_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Json parsed = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (in && parsed.is_object()) {
        m_values = std::move(parsed);
        return;
    }
    // Keep the unreadable bytes for the user instead of overwriting them.
    fs::path aside = m_file;
    aside += ".broken";
    fs::rename(m_file, aside, ec);
    PlatformLog::error(kUserDefaultsTag, "not a JSON object, moved aside to " + aside.string() +
                                             (ec ? " (failed: " + ec.message() + ")" : std::string()));
}

bool UserDefaults::writeLocked() {
    std::string why;
    if (replaceFile(m_file, m_values.dump(2) + "\n", why)) {
        m_dirty = false;
        return true;
    }
    m_dirty = true;
    PlatformLog::error(kUserDefaultsTag, "write failed: " + why);
    return false;
}

std::optional<Json> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(m_lock);
    loadLocked();
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

long long UserDefaults::integer(std::string_view key) const {
    auto value = object(key);
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<long long>();
    if (value->is_number_float()) return static_cast<long long>(value->get<double>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        errno = 0;
        char* end = nullptr;
        long long parsed = std::strtoll(text.c_str(), &end, 10);
        if (end != text.c_str() && errno == 0) return parsed;
    }
    return 0;
}

bool UserDefaults::setObject(std::string_view key, Json value) {
    std::lock_guard lock(m_lock);
    loadLocked();
    m_values[std::string(key)] = std::move(value);
    return writeLocked();
}

bool UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(m_lock);
    loadLocked();
    auto it = m_values.find(key);
    if (it == m_values.end()) return !m_dirty || writeLocked();
    m_values.erase(it);
    return writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(m_lock);
    loadLocked();
    return !m_dirty || writeLocked();
}

}  // namespace ko
