// XDG base-directory lookup with the project's single override. The XDG rules:
// a variable that is unset, empty or not absolute is ignored and the default
// under $HOME is used.
#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;

const char* envValue(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

fs::path xdgHome(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = envValue(variable)) {
        fs::path p(value);
        if (p.is_absolute()) return p;
    }
    const char* home = envValue("HOME");
    return fs::path(home ? home : "/tmp") / fallbackUnderHome;
}

const char* overrideRoot() {
    return envValue(Paths::kDataRootEnv);
}

}  // namespace

fs::path Paths::dataRoot() {
    if (const char* root = overrideRoot()) return fs::path(root);
    return xdgHome("XDG_DATA_HOME", ".local/share") / "ZantoMacKo";
}

fs::path Paths::appDataDir() {
    if (const char* root = overrideRoot()) return fs::path(root);
    return dataRoot() / "Share" / "App";
}

fs::path Paths::configDir() {
    if (const char* root = overrideRoot()) return fs::path(root) / "config";
    return xdgHome("XDG_CONFIG_HOME", ".config") / "ZantoMacKo";
}

fs::path Paths::cacheDir() {
    if (const char* root = overrideRoot()) return fs::path(root) / "cache";
    return xdgHome("XDG_CACHE_HOME", ".cache") / "ZantoMacKo";
}

bool Paths::ensureDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return !ec && fs::is_directory(dir, ec);
}

}  // namespace ko
