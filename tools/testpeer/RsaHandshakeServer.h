// Test helper: the server's half of the link handshake and of the
// public-account login, played with OpenSSL directly, so IMRSA is checked
// against an independent implementation rather than against itself.
//
// It holds the private halves of eight root keys and of the public-account key
// (generated fresh, or read from the "test_imserver" section of the test
// deployment file), signs S2 key data, opens S3, seals S4 and opens the
// public-account request key. Header-only so fuzz targets can use it too.
// Single-threaded; failures of OpenSSL abort, since they mean a broken test.
#pragma once

#include "platform/Deployment.h"
#include "wire/IMRSA.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kotest {

using Bytes = std::vector<uint8_t>;

class RsaHandshakeServer {
public:
    struct PkeyFree {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    using Pkey = std::shared_ptr<EVP_PKEY>;

    // Fresh 1024-bit keys for the eight roots and the public-account platform.
    RsaHandshakeServer() {
        for (Pkey& key : m_roots) key = generate(1024);
        m_publicAccount = generate(1024);
    }

    // The private halves kept in the test deployment file.
    static RsaHandshakeServer fromDeployment(const ko::Deployment& deployment) {
        RsaHandshakeServer server(nullptr);
        const auto* roots = deployment.find("test_imserver.rsa_root_private_keys");
        for (std::size_t i = 0; i < server.m_roots.size(); ++i)
            server.m_roots[i] = parsePrivate(base64((*roots)[i].get<std::string>()));
        server.m_publicAccount =
            parsePrivate(base64(deployment.string("test_imserver.rsa_public_account_private_key").value()));
        return server;
    }

    // Keys already read and checked by the caller (the server program reads
    // its key file itself, so bad input never reaches the aborting checks).
    static RsaHandshakeServer fromKeys(const std::array<Pkey, kocore::IMRSAKeys::kRootKeyCount>& roots,
                                       Pkey publicAccount) {
        RsaHandshakeServer server(nullptr);
        server.m_roots = roots;
        server.m_publicAccount = std::move(publicAccount);
        return server;
    }

    // What the client must trust: the public halves as DER RSAPublicKey.
    kocore::IMRSAKeys publicKeys() const {
        kocore::IMRSAKeys keys;
        for (std::size_t i = 0; i < m_roots.size(); ++i) keys.rootKeys[i] = publicDer(m_roots[i].get());
        keys.publicAccountKey = publicDer(m_publicAccount.get());
        return keys;
    }

    // S2 key data: a new per-connection key's public DER, cut into chunks of
    // `chunk` bytes, each encrypted with root key `index`'s private half.
    Bytes makeS2KeyData(int index, std::size_t chunk = 100) {
        m_sessionKey = generate(1024);
        return signChunks(index, publicDer(m_sessionKey.get()), chunk);
    }

    Bytes signChunks(int index, std::span<const uint8_t> plain, std::size_t chunk) const {
        Bytes out;
        for (std::size_t at = 0; at < plain.size(); at += chunk) {
            const Bytes block = rsa(m_roots.at(static_cast<std::size_t>(index)).get(), Op::kPrivateEncrypt,
                                    plain.subspan(at, std::min(chunk, plain.size() - at)));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    // S3: opens the client's public key with the per-connection private key.
    Bytes openS3(std::span<const uint8_t> s3) const {
        Bytes der;
        for (std::size_t at = 0; at + 128 <= s3.size(); at += 128) {
            const Bytes part = rsa(m_sessionKey.get(), Op::kPrivateDecrypt, s3.subspan(at, 128));
            der.insert(der.end(), part.begin(), part.end());
        }
        return der;
    }

    // S4 key data: `sessionKey` encrypted for the client key `clientDer`, in
    // chunks of at most 100 bytes.
    static Bytes sealFor(std::span<const uint8_t> clientDer, std::span<const uint8_t> sessionKey,
                         std::size_t chunk = 100) {
        Pkey client = parsePublic(clientDer);
        Bytes out;
        for (std::size_t at = 0; at < sessionKey.size(); at += chunk) {
            const Bytes block = rsa(client.get(), Op::kPublicEncrypt,
                                    sessionKey.subspan(at, std::min(chunk, sessionKey.size() - at)));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    // Opens the public-account request key sealed by RSAEncryptKey1.
    Bytes openPublicAccountKey(std::span<const uint8_t> sealed) const {
        return rsa(m_publicAccount.get(), Op::kPrivateDecrypt, sealed);
    }

    // AES-ECB over whole blocks, no padding.
    static Bytes aesEcb(std::span<const uint8_t> key, std::span<const uint8_t> data, bool encrypt) {
        const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                                   : key.size() == 24 ? EVP_aes_192_ecb()
                                                      : EVP_aes_256_ecb();
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
        Bytes out(data.size());
        int n = 0;
        check(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1);
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        check(data.empty() ||
              EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) == 1);
        return out;
    }

    enum class Op { kPrivateEncrypt, kPrivateDecrypt, kPublicEncrypt };

    static Bytes rsa(EVP_PKEY* key, Op op, std::span<const uint8_t> in) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), &EVP_PKEY_CTX_free);
        check(ctx != nullptr);
        const int init = op == Op::kPrivateEncrypt   ? EVP_PKEY_sign_init(ctx.get())
                         : op == Op::kPrivateDecrypt ? EVP_PKEY_decrypt_init(ctx.get())
                                                     : EVP_PKEY_encrypt_init(ctx.get());
        check(init == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1);
        auto run = [&](unsigned char* out, std::size_t* length) {
            return op == Op::kPrivateEncrypt ? EVP_PKEY_sign(ctx.get(), out, length, in.data(), in.size())
                   : op == Op::kPrivateDecrypt
                       ? EVP_PKEY_decrypt(ctx.get(), out, length, in.data(), in.size())
                       : EVP_PKEY_encrypt(ctx.get(), out, length, in.data(), in.size());
        };
        std::size_t length = 0;
        check(run(nullptr, &length) == 1);
        Bytes out(length);
        if (run(out.data(), &length) != 1) return {};  // a block that does not open
        out.resize(length);
        return out;
    }

    static Pkey generate(unsigned bits) {
        Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)), PkeyFree());
        check(key != nullptr);
        return key;
    }

    static Bytes publicDer(EVP_PKEY* key) {
        unsigned char* buffer = nullptr;
        const int n = i2d_PublicKey(key, &buffer);
        check(n > 0);
        Bytes der(buffer, buffer + n);
        OPENSSL_free(buffer);
        return der;
    }

    static Pkey parsePublic(std::span<const uint8_t> der) {
        const unsigned char* p = der.data();
        Pkey key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())), PkeyFree());
        check(key != nullptr);
        return key;
    }

    static Pkey parsePrivate(std::span<const uint8_t> der) {
        const unsigned char* p = der.data();
        Pkey key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())), PkeyFree());
        check(key != nullptr);
        return key;
    }

    static Bytes base64(const std::string& text) {
        Bytes out(text.size() / 4 * 3);
        const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
        check(n >= 0);
        std::size_t pad = 0;
        while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
        out.resize(static_cast<std::size_t>(n) - pad);
        return out;
    }

    static std::string toBase64(std::span<const uint8_t> bytes) {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

    EVP_PKEY* rootKey(int index) const { return m_roots.at(static_cast<std::size_t>(index)).get(); }
    EVP_PKEY* sessionKey() const { return m_sessionKey.get(); }

private:
    explicit RsaHandshakeServer(std::nullptr_t) {}

    static void check(bool ok) {
        if (!ok) {
            std::fputs("RsaHandshakeServer: OpenSSL failed\n", stderr);
            std::abort();
        }
    }

    std::array<Pkey, kocore::IMRSAKeys::kRootKeyCount> m_roots;
    Pkey m_publicAccount;
    Pkey m_sessionKey;  // the per-connection key of the last S2
};

}  // namespace kotest
