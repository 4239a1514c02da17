// ServerKeys: the loopback IM server's key set on disk, and the settings a
// client needs to trust it.
//
// Key file (ko-imserver --keys FILE): a JSON object with the private halves,
// Base64 of DER RSAPrivateKey, every key RSA-1024 as the link requires:
//
//   {"rsa_root_private_keys": ["MIIC...", ... eight in all],
//    "rsa_public_account_private_key": "MIIC..."}
//
// The two entries may also sit in a "test_imserver" object, so a deployment
// file that carries them (the tests' own) is a key file as it stands.
//
// Client settings (ko-imserver --out DIR):
//   rsa_root_0.der ... rsa_root_7.der, rsa_public_account.der
//       the public halves as DER RSAPublicKey;
//   deployment.json
//       the deployment settings this program runs with, its private section
//       left out, with "kocore.rsa_root_keys" and
//       "kocore.rsa_public_account_key" set to this server's public halves;
//   kocore.cfg
//       the core configuration beside that deployment file (or an empty one),
//       its "host" section pointing at 127.0.0.1 and the server's ports.
// A client started with ZANTOKO_DEPLOYMENT_FILE=DIR/deployment.json then
// reads both and speaks to this server.
#pragma once

#include "RsaHandshakeServer.h"
#include "platform/Error.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace ko::imserver::ServerKeys {

inline constexpr const char* kErrorDomain = "ImServerKeys";
enum ErrorCode { kUnreadable = 1, kBadKeyFile = 2, kCannotWrite = 3 };

// Empty with *error set when the text is not a valid key file.
std::optional<kotest::RsaHandshakeServer> fromJson(std::string_view text, Error* error = nullptr);
std::optional<kotest::RsaHandshakeServer> load(const std::filesystem::path& file, Error* error = nullptr);

// Writes the client settings into `dir` (made when missing); false with
// *error set when a file cannot be written.
bool writeClientSettings(const kotest::RsaHandshakeServer& keys, const std::vector<int>& ports,
                         const std::filesystem::path& dir, Error* error = nullptr);

}  // namespace ko::imserver::ServerKeys
