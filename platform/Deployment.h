// ko::Deployment: the deployment settings of an installation.
//
// Every built-in key, host, address and secret the client needs lives in
// deployment.json, never as a literal in code. The file is a JSON object;
// settings are addressed by dotted paths ("kocore.log_key"). The process-wide
// instance is read once, on first use, from $ZANTOKO_DEPLOYMENT_FILE or else
// from the installed file, and never changes afterwards, so reading it is safe
// from any thread. Tests point the variable at their own copy.
//
// Secrets read from here must never be logged.
//
// Thread affinity: any thread; read once on first use, never changed
// afterwards.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class Deployment {
public:
    static constexpr const char* kFileEnv = "ZANTOKO_DEPLOYMENT_FILE";

    // The settings of this process. When the file is missing or broken the
    // instance is empty (every lookup misses) and loadError() says why; one line
    // goes to standard error.
    static const Deployment& instance();

    // The file instance() reads: the variable when set, else the installed one.
    static std::filesystem::path defaultFile();

    // Parses a settings text; on failure the result is empty and *error is set.
    static Deployment fromText(std::string_view text, Error* error = nullptr);
    static Deployment fromFile(const std::filesystem::path& file, Error* error = nullptr);

    Deployment() = default;

    // The setting at the dotted path, or nullptr when any step is missing.
    const nlohmann::ordered_json* find(std::string_view path) const;
    // A text setting; empty optional when missing or not a string.
    std::optional<std::string> string(std::string_view path) const;
    // An integer setting; empty optional when missing or not an integer.
    std::optional<long long> integer(std::string_view path) const;

    const nlohmann::ordered_json& settings() const { return m_settings; }
    const Error& loadError() const { return m_loadError; }

    static constexpr const char* kErrorDomain = "Deployment";
    enum ErrorCode { kFileUnreadable = 1, kNotJson = 2, kNotObject = 3 };

private:
    nlohmann::ordered_json m_settings = nlohmann::ordered_json::object();
    Error m_loadError;
};

}  // namespace ko
