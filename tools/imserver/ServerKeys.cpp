// Reading the server's private keys from a file and writing what a client
// needs to trust them. Every key is read and checked here (Base64, DER, RSA,
// 1024 bits) before the handshake helper sees it, so a bad key file is an
// error message, never an abort. Private halves are never written anywhere.
#include "ServerKeys.h"

#include "TextFile.h"
#include "platform/Deployment.h"
#include "platform/JsonNesting.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fstream>

namespace ko::imserver::ServerKeys {
namespace {

using Json = nlohmann::ordered_json;
using Pkey = kotest::RsaHandshakeServer::Pkey;

constexpr std::size_t kMaxNesting = 32;  // a deployment file needs a few levels

Error bad(const std::string& message) {
    return Error(kErrorDomain, kBadKeyFile, message);
}

std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// One private key entry; `what` names it in the error.
Pkey readKey(const Json* entry, const std::string& what, Error* error) {
    if (!entry || !entry->is_string()) {
        *error = bad(what + ": missing or not a text");
        return nullptr;
    }
    const auto der = decodeBase64(entry->get<std::string>());
    if (!der) {
        *error = bad(what + ": not Base64");
        return nullptr;
    }
    const unsigned char* p = der->data();
    Pkey key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der->size())),
             kotest::RsaHandshakeServer::PkeyFree());
    if (!key || EVP_PKEY_get_bits(key.get()) != 1024) {
        *error = bad(what + ": not a 1024-bit RSA private key");
        return nullptr;
    }
    return key;
}

bool writeFile(const std::filesystem::path& file, const std::string& bytes, Error* error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) *error = Error(kErrorDomain, kCannotWrite, file.string() + ": cannot be written");
    return static_cast<bool>(out);
}

std::string bytesText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The core configuration beside the deployment file; an empty object when
// there is none or it does not parse.
Json baseCoreConfig() {
    const auto text = readTextFile(ko::Deployment::defaultFile().parent_path() / "kocore.cfg");
    Json config = Json::parse(text.value_or(""), nullptr, false);
    return config.is_object() ? config : Json::object();
}

}  // namespace

std::optional<kotest::RsaHandshakeServer> fromJson(std::string_view text, Error* error) {
    Error ignored;
    Error& err = error ? *error : ignored;
    const Json root = jsonNestingViolationLine(text, kMaxNesting) == 0 ? Json::parse(text, nullptr, false)
                                                                       : Json(Json::value_t::discarded);
    if (root.is_discarded() || !root.is_object()) {
        err = bad("not a JSON object");
        return std::nullopt;
    }
    const Json& section = root.contains("test_imserver") ? root["test_imserver"] : root;
    if (!section.is_object()) {
        err = bad("\"test_imserver\" is not an object");
        return std::nullopt;
    }
    const auto roots = section.find("rsa_root_private_keys");
    if (roots == section.end() || !roots->is_array() ||
        roots->size() != kocore::IMRSAKeys::kRootKeyCount) {
        err = bad("\"rsa_root_private_keys\": not an array of eight keys");
        return std::nullopt;
    }
    std::array<Pkey, kocore::IMRSAKeys::kRootKeyCount> rootKeys;
    for (std::size_t i = 0; i < rootKeys.size(); ++i) {
        rootKeys[i] = readKey(&(*roots)[i], "root key " + std::to_string(i), &err);
        if (!rootKeys[i]) return std::nullopt;
    }
    const auto publicAccount = section.find("rsa_public_account_private_key");
    Pkey publicAccountKey = readKey(publicAccount == section.end() ? nullptr : &*publicAccount,
                                    "\"rsa_public_account_private_key\"", &err);
    if (!publicAccountKey) return std::nullopt;
    return kotest::RsaHandshakeServer::fromKeys(rootKeys, std::move(publicAccountKey));
}

std::optional<kotest::RsaHandshakeServer> load(const std::filesystem::path& file, Error* error) {
    const std::optional<std::string> text = readTextFile(file);
    if (!text) {
        if (error) *error = Error(kErrorDomain, kUnreadable, file.string() + ": cannot be read");
        return std::nullopt;
    }
    Error err;
    auto keys = fromJson(*text, &err);
    if (!keys && error) *error = Error(err.domain, err.code, file.string() + ": " + err.message);
    return keys;
}

bool writeClientSettings(const kotest::RsaHandshakeServer& keys, const std::vector<int>& ports,
                         const std::filesystem::path& dir, Error* error) {
    Error ignored;
    Error& err = error ? *error : ignored;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
        err = Error(kErrorDomain, kCannotWrite, dir.string() + ": not a folder that can be made");
        return false;
    }
    const kocore::IMRSAKeys trusted = keys.publicKeys();
    Json rootTexts = Json::array();
    for (std::size_t i = 0; i < trusted.rootKeys.size(); ++i) {
        if (!writeFile(dir / ("rsa_root_" + std::to_string(i) + ".der"), bytesText(trusted.rootKeys[i]), &err))
            return false;
        rootTexts.push_back(kotest::RsaHandshakeServer::toBase64(trusted.rootKeys[i]));
    }
    if (!writeFile(dir / "rsa_public_account.der", bytesText(trusted.publicAccountKey), &err)) return false;

    Json deployment = ko::Deployment::instance().settings();
    deployment.erase("test_imserver");
    if (!deployment["kocore"].is_object()) deployment["kocore"] = Json::object();
    deployment["kocore"]["rsa_root_keys"] = rootTexts;
    deployment["kocore"]["rsa_public_account_key"] = kotest::RsaHandshakeServer::toBase64(trusted.publicAccountKey);
    if (!writeFile(dir / "deployment.json", deployment.dump(2) + "\n", &err)) return false;

    Json config = baseCoreConfig();
    Json portTexts = Json::array();
    for (int port : ports) portTexts.push_back(std::to_string(port));
    if (!config["host"].is_object()) config["host"] = Json::object();
    config["host"]["host_name"] = Json::array({"127.0.0.1"});
    config["host"]["host_name_static"] = Json::array({"127.0.0.1"});
    config["host"]["host_port"] = portTexts;
    return writeFile(dir / "kocore.cfg", config.dump(2) + "\n", &err);
}

}  // namespace ko::imserver::ServerKeys
