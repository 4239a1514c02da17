// ko::Paths: where the client keeps its files.
//
// Per-user data lives under $XDG_DATA_HOME/ZantoMacKo/Share/App (the folder the
// design calls the application's share folder); configuration and caches under
// $XDG_CONFIG_HOME/ZantoMacKo and $XDG_CACHE_HOME/ZantoMacKo. One override,
// ZANTOKO_DATA_ROOT, moves all three: data to the root itself, configuration to
// <root>/config and caches to <root>/cache. Every test sets it to a fresh
// temporary folder. Safe from any thread: each call reads the environment anew.
//
// Thread affinity: any thread; each call reads the environment anew.
#pragma once

#include <filesystem>

namespace ko {

class Paths {
public:
    static constexpr const char* kDataRootEnv = "ZANTOKO_DATA_ROOT";

    // ZantoMacKo/Share/App under the data home, or the override root.
    static std::filesystem::path appDataDir();
    // ZantoMacKo under the configuration home, or <override>/config.
    static std::filesystem::path configDir();
    // ZantoMacKo under the cache home, or <override>/cache.
    static std::filesystem::path cacheDir();

    // Creates the folder and its parents when missing; false when it cannot.
    static bool ensureDir(const std::filesystem::path& dir);
};

}  // namespace ko
