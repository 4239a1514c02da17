// Loading of deployment.json. The installed file's path is fixed at build time
// (KO_DEPLOYMENT_DEFAULT_FILE); $ZANTOKO_DEPLOYMENT_FILE replaces it. The text
// of a failed load is never echoed: it may hold secrets.
#include "platform/Deployment.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef KO_DEPLOYMENT_DEFAULT_FILE
#define KO_DEPLOYMENT_DEFAULT_FILE "/usr/share/zantoko/deployment.json"
#endif

namespace ko {

std::filesystem::path Deployment::defaultFile() {
    const char* value = std::getenv(kFileEnv);
    if (value && *value) return value;
    return KO_DEPLOYMENT_DEFAULT_FILE;
}

const Deployment& Deployment::instance() {
    static const Deployment loaded = [] {
        Error error;
        const auto file = defaultFile();
        Deployment d = fromFile(file, &error);
        if (error) std::fprintf(stderr, "deployment settings not loaded: %s\n", error.describe().c_str());
        return d;
    }();
    return loaded;
}

Deployment Deployment::fromText(std::string_view text, Error* error) {
    Deployment d;
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        d.m_loadError = Error(kErrorDomain, kNotJson, "deployment settings are not valid JSON");
    } else if (!parsed.is_object()) {
        d.m_loadError = Error(kErrorDomain, kNotObject, "deployment settings must be a JSON object");
    } else {
        d.m_settings = std::move(parsed);
    }
    if (error) *error = d.m_loadError;
    return d;
}

Deployment Deployment::fromFile(const std::filesystem::path& file, Error* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Deployment d;
        d.m_loadError = Error(kErrorDomain, kFileUnreadable, "cannot read " + file.string());
        if (error) *error = d.m_loadError;
        return d;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Deployment d = fromText(text.str(), error);
    if (d.m_loadError) {
        d.m_loadError.message += " (" + file.string() + ")";
        if (error) *error = d.m_loadError;
    }
    return d;
}

const nlohmann::ordered_json* Deployment::find(std::string_view path) const {
    const nlohmann::ordered_json* node = &m_settings;
    while (true) {
        const auto dot = path.find('.');
        const std::string_view step = path.substr(0, dot);
        if (!node->is_object()) return nullptr;
        auto it = node->find(std::string(step));
        if (it == node->end()) return nullptr;
        node = &*it;
        if (dot == std::string_view::npos) return node;
        path.remove_prefix(dot + 1);
    }
}

std::optional<std::string> Deployment::string(std::string_view path) const {
    const auto* node = find(path);
    if (!node || !node->is_string()) return std::nullopt;
    return node->get<std::string>();
}

std::optional<long long> Deployment::integer(std::string_view path) const {
    const auto* node = find(path);
    if (!node || !node->is_number_integer()) return std::nullopt;
    return node->get<long long>();
}

}  // namespace ko
