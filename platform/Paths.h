// ko::Paths: where the client keeps its files.
//
// Data lives under $XDG_DATA_HOME/ZantoMacKo: files common to every account in
// Share/App (the folder the design calls the application's share folder), each
// user's files in User/<id>; configuration and caches under
// $XDG_CONFIG_HOME/ZantoMacKo and $XDG_CACHE_HOME/ZantoMacKo. One override,
// ZANTOKO_DATA_ROOT, moves them all: the data root and the share folder both
// become the root itself, configuration <root>/config and caches <root>/cache.
// Every test sets it to a fresh temporary folder.
//
// Thread affinity: any thread; each call reads the environment anew.
#pragma once

#include <filesystem>

namespace ko {

class Paths {
public:
    static constexpr const char* kDataRootEnv = "ZANTOKO_DATA_ROOT";

    // ZantoMacKo under the data home, or the override root.
    static std::filesystem::path dataRoot();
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
