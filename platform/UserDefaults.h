// ko::UserDefaults: the user-defaults store, one JSON object file per domain.
//
// Values are JSON values under text keys. A domain's file is
// <Paths::configDir()>/<domain>.json; it is read on first use and rewritten
// after every change, atomically (a temporary file in the same folder, then a
// rename), so a crash leaves either the old or the new file, never half of one.
// A file that is not a JSON object is moved aside to "<file>.broken" (its
// bytes kept for the user) and the domain starts empty. A failed write is
// logged, the value stays in memory, and synchronize() tries again.
//
// Thread affinity: none; every member is safe from any thread (one mutex per
// store). standard() is created once per process, on first use.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class UserDefaults {
public:
    static constexpr const char* kStandardDomain = "ZantoMacKo";

    // The application's own domain.
    static UserDefaults& standard();

    // A store over the given file (tests and other domains).
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The value of the key, or nothing when it is not set.
    std::optional<nlohmann::ordered_json> object(std::string_view key) const;
    // A text value; nothing when missing or not a text.
    std::optional<std::string> string(std::string_view key) const;
    // An integer value (a number or a decimal text); 0 when missing or not one.
    long long integer(std::string_view key) const;

    // Sets the key and writes the file; false when the write failed (the value
    // is kept in memory all the same).
    bool setObject(std::string_view key, nlohmann::ordered_json value);
    // Removes the key and writes the file.
    bool removeObject(std::string_view key);
    // Writes a change a failed write left behind; true when the file holds
    // every value.
    bool synchronize();

    const std::filesystem::path& file() const { return m_file; }

private:
    void loadLocked() const;
    bool writeLocked();

    std::filesystem::path m_file;
    mutable std::mutex m_lock;
    mutable bool m_loaded = false;
    mutable nlohmann::ordered_json m_values = nlohmann::ordered_json::object();
    bool m_dirty = false;
};

}  // namespace ko
