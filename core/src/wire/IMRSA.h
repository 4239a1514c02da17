// IMRSA: the key holder of one IM link. It carries the client's side of the
// RSA handshake (S2, S3, S4) and the AES-ECB keys of the frames: the IM
// server's session key and the public-account platform's raw and server keys.
//
// Thread affinity: its socket link's I/O thread (or the pre-login exchange's
// thread); no call is safe from elsewhere.
#pragma once

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ko {
class Deployment;
}

namespace kocore {

// The built-in public keys the client trusts: the server's eight root keys,
// which sign its per-connection key in S2, and the public-account platform's
// key. Each is a DER RSAPublicKey (PKCS#1). An entry that is empty or does not
// parse leaves that key missing, and every step that needs it fails.
struct IMRSAKeys {
    static constexpr std::size_t kRootKeyCount = 8;

    std::array<std::vector<uint8_t>, kRootKeyCount> rootKeys;
    std::vector<uint8_t> publicAccountKey;

    // Reads "kocore.rsa_root_keys" (an array of eight Base64 texts) and
    // "kocore.rsa_public_account_key" (one Base64 text). Missing or malformed
    // entries stay empty and are logged by position, never by value.
    static IMRSAKeys fromDeployment(const ko::Deployment& deployment);
};

// Lives on its socket link's I/O thread (or its pre-login exchange's thread);
// no call is safe from elsewhere.
class IMRSA {
public:
    // E_AESKEY_TYPE: the public-account keys checkKeyIsZero() asks about.
    enum E_AESKEY_TYPE : int { AESKEY_RAW = 0, AESKEY_SERVER = 1 };
    // The data-encryption types of the frame functions.
    enum DataType : int { kSessionKey = 0, kPublicAccountServerKey = 1 };

    static constexpr std::size_t kBlock = 16;  // AES block
    static constexpr std::size_t kPublicAccountKeySize = 16;
    static constexpr std::size_t kMaxSessionKey = 1024;  // bytes a S4 may bring
    static constexpr std::size_t kMaxS2KeyData = 4096;   // joined S2 bytes
    static constexpr std::size_t kMaxPaResponse = 4096;

    // Fills the buffer with cryptographically strong bytes; false on failure.
    using RandomSource = std::function<bool(uint8_t* out, std::size_t length)>;

    struct PkeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
    // Hands out a new client key pair for each S3 (null when none could be made).
    using ClientKeySource = std::function<Pkey()>;

    static constexpr int kClientKeyBits = 1024;
    // A new client key pair of kClientKeyBits; null (logged) when generation fails.
    static Pkey makeClientKeyPair();

    // Keys from the process's deployment settings.
    IMRSA();
    // Keys from the deployment settings; the client key pair of every S3 comes
    // from `clientKeys`, none is made at construction.
    explicit IMRSA(ClientKeySource clientKeys);
    // Keys given by the caller; random defaults to OpenSSL's generator. Without
    // `clientKeys` one client key pair is made here and serves every S3.
    explicit IMRSA(const IMRSAKeys& keys, RandomSource random = {}, ClientKeySource clientKeys = {});
    ~IMRSA();
    IMRSA(const IMRSA&) = delete;
    IMRSA& operator=(const IMRSA&) = delete;

    // --- Handshake. Each returns 0, or -1 leaving the earlier keys in place. ---

    // S2: opens the server's per-connection public key, signed block by block
    // with root key `rootKeyIndex` (0-7) whose modulus is `keyBits` long.
    int saveS2Data(int rootKeyIndex, uint32_t keyBits, std::span<const uint8_t> data);
    // S3: the client's public key encrypted for the server (two RSA blocks).
    // With a key source, a new client key pair is drawn first; the next S4
    // is opened with it.
    int getS3Data(std::vector<uint8_t>* out);
    // S4: opens the AES session key (16, 24 or 32 bytes) sent for the client key.
    int saveS4Data(std::span<const uint8_t> data);

    // --- Frame bodies, AES-ECB. ---
    // Encryption zero-fills the last partial block and needs `out` to hold the
    // input rounded up to 16 bytes; decryption opens whole blocks, leaves a
    // trailing partial block's place in `out` untouched, reports the input
    // length and needs `out` to hold that many bytes. Without the key of the
    // type nothing is written, *outLength is 0 and the result is 0 (the frame
    // checks then discard the frame). -1, with nothing written and *outLength
    // 0, for an `out` too small or an unknown type.
    int aesEncrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength,
                              int type);
    int aesDecrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength,
                              int type);
    int aesEncrptData(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength);
    int aesDecrptData(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength);
    int aesEncryptKey_PA(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength);
    int aesDecrptData_PA_OK(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength);

    // --- Public-account login. ---

    // Draws the 16-byte raw key once; later calls keep it. -1 when the random
    // source fails.
    int generateNRawKey(int unused = 0);
    // The raw key for RSAEncryptKey1(); all zero until made. Never log it.
    std::span<const uint8_t> publicAccountRawKey() const { return m_rawKey; }
    // Encrypts `data` (at most 117 bytes) with the public-account RSA key.
    int RSAEncryptKey1(std::span<const uint8_t> data, std::vector<uint8_t>* out);
    // Encrypts / decrypts with the raw key, as the frame functions do.
    int aesEncryptKey_PA_Request(std::span<const uint8_t> data, std::span<uint8_t> out,
                                 std::size_t* outLength);
    int aesDecrptData_PA(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength);
    // Opens the platform's answer (16 to 4,096 bytes) with the raw key and
    // installs its first 16 bytes as the public-account server key.
    int aesDecrptData_PA_Resp(std::span<const uint8_t> data);

    // True while that key is all zero; any other value gives true.
    bool checkKeyIsZero(int type) const;
    // Releases the root keys; a later S2 fails.
    void LeaveRK();

    // The root key the last S2 used when it was 1-7; 0 otherwise.
    int rootKeyIndex() const { return m_rootKeyIndex; }
    bool hasSessionKey() const { return m_sessionKeyLength != 0; }
    // PKCS#1 RSAPublicKey of the client key pair (140 bytes).
    const std::vector<uint8_t>& clientPublicKeyDer() const { return m_clientPublicDer; }

private:
    struct CipherFree {
        void operator()(EVP_CIPHER_CTX* ctx) const;
    };
    using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;
    // An AES key's encrypt and decrypt schedules; empty until set.
    struct Schedules {
        Cipher encrypt;
        Cipher decrypt;
        bool ready() const { return encrypt && decrypt; }
    };

    static bool setSchedules(Schedules* schedules, std::span<const uint8_t> key);
    static int ecb(const Schedules& schedules, bool encrypt, std::span<const uint8_t> data,
                   std::span<uint8_t> out, std::size_t* outLength);
    static bool isZero(std::span<const uint8_t> key);

    void loadKeys(const IMRSAKeys& keys);
    void installClientKey(Pkey key);

    Pkey m_serverSessionKey;
    Pkey m_clientKey;
    std::array<Pkey, IMRSAKeys::kRootKeyCount> m_rootKeys;
    Pkey m_publicAccountRsaKey;
    std::array<uint8_t, kPublicAccountKeySize> m_rawKey{};
    Schedules m_rawKeySchedules;
    std::array<uint8_t, kPublicAccountKeySize> m_serverKey{};
    Schedules m_serverKeySchedules;
    Schedules m_sessionKeySchedules;
    std::vector<uint8_t> m_clientPublicDer;
    std::vector<uint8_t> m_clientPrivateDer;  // secret: wiped on destruction
    std::array<uint8_t, kMaxSessionKey> m_sessionKey{};
    std::size_t m_sessionKeyLength = 0;
    int32_t m_rootKeyIndex = 0;
    RandomSource m_random;
    ClientKeySource m_clientKeys;
};

}  // namespace kocore
