// ServerFrameCipher: the loopback server's side of the frames' AES-ECB, with
// the session key it sealed into S4 and the public-account key it handed out.
#pragma once

#include "RsaHandshakeServer.h"
#include "wire/IFrameCipher.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ko::imserver {

// Owned by one server connection on the server's I/O thread.
class ServerFrameCipher final : public kocore::IFrameCipher {
public:
    std::vector<uint8_t> sessionKey;        // empty until S4 or a fast login
    std::vector<uint8_t> publicAccountKey;  // empty until a public-account login

    int encrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                std::size_t* outLength) override {
        *outLength = 0;
        const std::vector<uint8_t>* key = keyFor(keyType);
        if (!key) return -1;
        const std::size_t padded = (in.size() + 15) / 16 * 16;
        if (out.size() < padded) return -1;
        if (key->empty()) return 0;
        std::vector<uint8_t> plain(in.begin(), in.end());
        plain.resize(padded, 0);
        const auto sealed = kotest::RsaHandshakeServer::aesEcb(*key, plain, true);
        std::copy(sealed.begin(), sealed.end(), out.begin());
        *outLength = padded;
        return 0;
    }

    int decrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                std::size_t* outLength) override {
        *outLength = 0;
        const std::vector<uint8_t>* key = keyFor(keyType);
        if (!key || out.size() < in.size()) return -1;
        if (key->empty()) return 0;
        const std::size_t whole = in.size() / 16 * 16;
        const auto opened = kotest::RsaHandshakeServer::aesEcb(*key, in.first(whole), false);
        std::copy(opened.begin(), opened.end(), out.begin());
        *outLength = in.size();
        return 0;
    }

private:
    const std::vector<uint8_t>* keyFor(int keyType) const {
        return keyType == 0 ? &sessionKey : keyType == 1 ? &publicAccountKey : nullptr;
    }
};

}  // namespace ko::imserver
