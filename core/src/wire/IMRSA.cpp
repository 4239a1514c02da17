// The link key holder: RSA for the handshake, AES-ECB for frame bodies, all on
// OpenSSL 3's EVP interfaces.
//
// Everything that arrives from the wire (S2's key index and key size, S2 and S4
// key data, the public-account answer) is checked before it reaches a key
// operation: a step that cannot be carried out exactly as the peer announced it
// fails with -1 and keeps the keys from before, so the link drops the
// connection instead of running with a half-made key. Keys never reach a log;
// at most their MD5 fingerprint does.
#include "wire/IMRSA.h"

#include "platform/Deployment.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace kocore {
namespace {

constexpr const char* kRootKeysSetting = "kocore.rsa_root_keys";
constexpr const char* kPublicAccountKeySetting = "kocore.rsa_public_account_key";
constexpr std::size_t kS3FirstPart = 100;  // S3 splits the client key's DER here
constexpr int kRawKeyDraws = 8;            // all-zero draws tolerated before giving up

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// The most a log shows of a key.
// The most a log may show of a key: its length and MD5 fingerprint.
void logKeyMd5(std::span<const uint8_t> key) {
    PrintDataMd5(key.data(), static_cast<int>(key.size()));
}

std::vector<uint8_t> decodeBase64(const std::string& text, bool* ok) {
    *ok = false;
    if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX) return {};
    std::vector<uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return {};
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '=' && padding < 2; ++it) ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    *ok = true;
    return out;
}

std::vector<uint8_t> keyFromSetting(const nlohmann::ordered_json* value, const char* name, int position) {
    bool ok = false;
    std::vector<uint8_t> der;
    if (value && value->is_string()) der = decodeBase64(value->get<std::string>(), &ok);
    if (!ok) PrintLogE("\nIMRSA: deployment key %s[%d] is missing or not Base64", name, position);
    return der;
}

EVP_PKEY* parsePublicDer(std::span<const uint8_t> der) {
    if (der.empty() || der.size() > LONG_MAX) return nullptr;
    const unsigned char* p = der.data();
    return d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
}

enum class RsaOp { kPublicDecrypt, kPublicEncrypt, kPrivateDecrypt };

// One RSA operation with PKCS#1 v1.5 padding. kPublicDecrypt undoes the peer's
// private-key encryption (a signature over raw data, no digest).
bool rsaPkcs1(EVP_PKEY* key, RsaOp op, std::span<const uint8_t> in, std::vector<uint8_t>* out) {
    if (!key) return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx) return false;
    const int init = op == RsaOp::kPublicDecrypt   ? EVP_PKEY_verify_recover_init(ctx.get())
                     : op == RsaOp::kPublicEncrypt ? EVP_PKEY_encrypt_init(ctx.get())
                                                   : EVP_PKEY_decrypt_init(ctx.get());
    if (init <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) return false;
    auto run = [&](unsigned char* dst, std::size_t* dstLength) {
        switch (op) {
            case RsaOp::kPublicDecrypt:
                return EVP_PKEY_verify_recover(ctx.get(), dst, dstLength, in.data(), in.size());
            case RsaOp::kPublicEncrypt:
                return EVP_PKEY_encrypt(ctx.get(), dst, dstLength, in.data(), in.size());
            case RsaOp::kPrivateDecrypt:
                return EVP_PKEY_decrypt(ctx.get(), dst, dstLength, in.data(), in.size());
        }
        return 0;
    };
    std::size_t length = 0;
    if (run(nullptr, &length) <= 0) return false;
    out->resize(length);
    if (run(out->data(), &length) <= 0) {
        OPENSSL_cleanse(out->data(), out->size());
        out->clear();
        return false;
    }
    out->resize(length);
    return true;
}

std::vector<uint8_t> derOf(EVP_PKEY* key, bool privateHalf) {
    unsigned char* buffer = nullptr;
    const int n = privateHalf ? i2d_PrivateKey(key, &buffer) : i2d_PublicKey(key, &buffer);
    if (n <= 0) return {};
    std::vector<uint8_t> der(buffer, buffer + n);
    OPENSSL_clear_free(buffer, static_cast<std::size_t>(n));
    return der;
}

const EVP_CIPHER* aesEcbFor(std::size_t keyLength) {
    switch (keyLength) {
        case 16:
            return EVP_aes_128_ecb();
        case 24:
            return EVP_aes_192_ecb();
        case 32:
            return EVP_aes_256_ecb();
        default:
            return nullptr;
    }
}

void wipe(std::vector<uint8_t>* bytes) {
    if (!bytes->empty()) OPENSSL_cleanse(bytes->data(), bytes->size());
    bytes->clear();
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

IMRSAKeys IMRSAKeys::fromDeployment(const ko::Deployment& deployment) {
    IMRSAKeys keys;
    const nlohmann::ordered_json* roots = deployment.find(kRootKeysSetting);
    for (std::size_t i = 0; i < kRootKeyCount; ++i) {
        const nlohmann::ordered_json* entry =
            roots && roots->is_array() && i < roots->size() ? &(*roots)[i] : nullptr;
        keys.rootKeys[i] = keyFromSetting(entry, kRootKeysSetting, static_cast<int>(i));
    }
    keys.publicAccountKey =
        keyFromSetting(deployment.find(kPublicAccountKeySetting), kPublicAccountKeySetting, 0);
    return keys;
}

void IMRSA::PkeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}
void IMRSA::CipherFree::operator()(EVP_CIPHER_CTX* ctx) const {
    EVP_CIPHER_CTX_free(ctx);
}

IMRSA::IMRSA() : IMRSA(IMRSAKeys::fromDeployment(ko::Deployment::instance())) {}

IMRSA::IMRSA(ClientKeySource clientKeys)
    : IMRSA(IMRSAKeys::fromDeployment(ko::Deployment::instance()), {}, std::move(clientKeys)) {}

IMRSA::IMRSA(const IMRSAKeys& keys, RandomSource random, ClientKeySource clientKeys)
    : m_random(std::move(random)), m_clientKeys(std::move(clientKeys)) {
    if (!m_random) {
        m_random = [](uint8_t* out, std::size_t length) {
            return length <= INT_MAX && RAND_bytes(out, static_cast<int>(length)) == 1;
        };
    }
    loadKeys(keys);
    if (!m_clientKeys) installClientKey(makeClientKeyPair());
}

IMRSA::~IMRSA() {
    OPENSSL_cleanse(m_sessionKey.data(), m_sessionKey.size());
    OPENSSL_cleanse(m_rawKey.data(), m_rawKey.size());
    OPENSSL_cleanse(m_serverKey.data(), m_serverKey.size());
    wipe(&m_clientPrivateDer);
}

void IMRSA::loadKeys(const IMRSAKeys& keys) {
    for (std::size_t i = 0; i < m_rootKeys.size(); ++i) {
        m_rootKeys[i].reset(parsePublicDer(keys.rootKeys[i]));
        if (!m_rootKeys[i]) PrintLogE("\nIMRSA: root key %zu does not parse", i);
    }
    m_publicAccountRsaKey.reset(parsePublicDer(keys.publicAccountKey));
    if (!m_publicAccountRsaKey) PrintLogE("\nIMRSA: public-account key does not parse");
}

IMRSA::Pkey IMRSA::makeClientKeyPair() {
    // The default public exponent of OpenSSL's RSA generation is 65537.
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(kClientKeyBits)));
    if (!key) PrintLogE("\nIMRSA: client key generation failed");
    return key;
}

// Replaces the client key pair; the previous private half is wiped.
void IMRSA::installClientKey(Pkey key) {
    wipe(&m_clientPrivateDer);
    m_clientPublicDer.clear();
    m_clientKey = std::move(key);
    if (!m_clientKey) return;
    m_clientPublicDer = derOf(m_clientKey.get(), false);
    m_clientPrivateDer = derOf(m_clientKey.get(), true);
}

void IMRSA::LeaveRK() {
    for (Pkey& key : m_rootKeys) key.reset();
}

bool IMRSA::isZero(std::span<const uint8_t> key) {
    return std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0; });
}

bool IMRSA::checkKeyIsZero(int type) const {
    switch (type) {
        case AESKEY_RAW:
            return isZero(m_rawKey);
        case AESKEY_SERVER:
            return isZero(m_serverKey);
        default:
            return true;
    }
}

// ---------------------------------------------------------------------------
// Handshake

int IMRSA::saveS2Data(int rootKeyIndex, uint32_t keyBits, std::span<const uint8_t> data) {
    if (rootKeyIndex < 0 || rootKeyIndex >= static_cast<int>(m_rootKeys.size())) {
        PrintLogE("\nsaveS2Data(): root key index %d out of range", rootKeyIndex);
        return -1;
    }
    if (rootKeyIndex >= 1) m_rootKeyIndex = rootKeyIndex;
    EVP_PKEY* rootKey = m_rootKeys[static_cast<std::size_t>(rootKeyIndex)].get();
    if (!rootKey) {
        PrintLogE("\nsaveS2Data(): root key %d is not available", rootKeyIndex);
        return -1;
    }
    // The blocks must be exactly the root key's size: anything else is not what
    // that key signed, and a zero size would divide by zero.
    const std::size_t blockSize = keyBits / 8;
    if (keyBits == 0 || keyBits % 8 != 0 ||
        blockSize != static_cast<std::size_t>(EVP_PKEY_get_size(rootKey))) {
        PrintLogE("\nsaveS2Data(): key size %u bits does not match root key %d", keyBits, rootKeyIndex);
        return -1;
    }
    const std::size_t blocks = data.size() / blockSize;
    if (blocks == 0) {
        PrintLogE("\nsaveS2Data(): %zu bytes hold no whole %zu-byte block", data.size(), blockSize);
        return -1;
    }
    std::vector<uint8_t> joined;
    std::vector<uint8_t> opened;
    for (std::size_t i = 0; i < blocks; ++i) {
        if (!rsaPkcs1(rootKey, RsaOp::kPublicDecrypt, data.subspan(i * blockSize, blockSize), &opened)) {
            PrintLogE("\nsaveS2Data(): block %zu does not open with root key %d", i, rootKeyIndex);
            return -1;
        }
        if (joined.size() + opened.size() > kMaxS2KeyData) {
            PrintLogE("\nsaveS2Data(): server key data exceeds %zu bytes", kMaxS2KeyData);
            return -1;
        }
        joined.insert(joined.end(), opened.begin(), opened.end());
    }
    EVP_PKEY* serverKey = parsePublicDer(joined);
    if (!serverKey) {
        PrintLogE("\nsaveS2Data(): server key does not parse, len=%zu", joined.size());
        return -1;
    }
    m_serverSessionKey.reset(serverKey);
    PrintLogD("\nsaveS2Data(): server key of %d bits from root key %d", EVP_PKEY_get_bits(serverKey),
              rootKeyIndex);
    return 0;
}

int IMRSA::getS3Data(std::vector<uint8_t>* out) {
    out->clear();
    if (m_clientKeys && m_serverSessionKey) installClientKey(m_clientKeys());
    if (!m_serverSessionKey || m_clientPublicDer.size() <= kS3FirstPart) {
        PrintLogE("\ngetS3Data(): %s", m_serverSessionKey ? "no client key" : "no server key yet");
        return -1;
    }
    const std::span<const uint8_t> der(m_clientPublicDer);
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    if (!rsaPkcs1(m_serverSessionKey.get(), RsaOp::kPublicEncrypt, der.first(kS3FirstPart), &first) ||
        !rsaPkcs1(m_serverSessionKey.get(), RsaOp::kPublicEncrypt, der.subspan(kS3FirstPart), &second)) {
        PrintLogE("\ngetS3Data(): encryption with the server key failed");
        return -1;
    }
    out->reserve(first.size() + second.size());
    out->insert(out->end(), first.begin(), first.end());
    out->insert(out->end(), second.begin(), second.end());
    return 0;
}

int IMRSA::saveS4Data(std::span<const uint8_t> data) {
    if (!m_clientKey) {
        PrintLogE("\nsaveS4Data(): no client key");
        return -1;
    }
    const std::size_t blockSize = static_cast<std::size_t>(EVP_PKEY_get_size(m_clientKey.get()));
    const std::size_t blocks = data.size() / blockSize;
    if (blocks == 0) {
        PrintLogE("\nsaveS4Data(): %zu bytes hold no whole %zu-byte block", data.size(), blockSize);
        return -1;
    }
    std::vector<uint8_t> key;
    std::vector<uint8_t> opened;
    for (std::size_t i = 0; i < blocks; ++i) {
        const bool ok = rsaPkcs1(m_clientKey.get(), RsaOp::kPrivateDecrypt,
                                 data.subspan(i * blockSize, blockSize), &opened);
        if (!ok || key.size() + opened.size() > kMaxSessionKey) {
            PrintLogE("\nsaveS4Data(): %s at block %zu", ok ? "session key too long" : "block does not open",
                      i);
            wipe(&opened);
            wipe(&key);
            return -1;
        }
        key.insert(key.end(), opened.begin(), opened.end());
        wipe(&opened);
    }
    Schedules schedules;
    if (!setSchedules(&schedules, key)) {
        PrintLogE("\nsaveS4Data(): session key of %zu bytes cannot be used", key.size());
        wipe(&key);
        return -1;
    }
    OPENSSL_cleanse(m_sessionKey.data(), m_sessionKey.size());
    std::copy(key.begin(), key.end(), m_sessionKey.begin());
    m_sessionKeyLength = key.size();
    m_sessionKeySchedules = std::move(schedules);
    PrintLogD("\nsaveS4Data(): session key installed, len=%zu", key.size());
    wipe(&key);
    return 0;
}

// ---------------------------------------------------------------------------
// AES

bool IMRSA::setSchedules(Schedules* schedules, std::span<const uint8_t> key) {
    const EVP_CIPHER* cipher = aesEcbFor(key.size());
    if (!cipher) return false;
    Cipher encrypt(EVP_CIPHER_CTX_new());
    Cipher decrypt(EVP_CIPHER_CTX_new());
    if (!encrypt || !decrypt ||
        EVP_EncryptInit_ex(encrypt.get(), cipher, nullptr, key.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(decrypt.get(), cipher, nullptr, key.data(), nullptr) != 1) {
        return false;
    }
    // Frames carry their true length in the header; the cipher adds nothing.
    EVP_CIPHER_CTX_set_padding(encrypt.get(), 0);
    EVP_CIPHER_CTX_set_padding(decrypt.get(), 0);
    schedules->encrypt = std::move(encrypt);
    schedules->decrypt = std::move(decrypt);
    return true;
}

// ECB keeps no state between blocks and padding is off, so the contexts are
// reused for every call with Update alone.
int IMRSA::ecb(const Schedules& schedules, bool encrypt, std::span<const uint8_t> data,
               std::span<uint8_t> out, std::size_t* outLength) {
    *outLength = 0;
    const std::size_t whole = data.size() / kBlock * kBlock;
    const std::size_t tail = data.size() - whole;
    const std::size_t needed = encrypt && tail ? whole + kBlock : data.size();
    if (out.size() < needed || data.size() > INT_MAX - kBlock) {
        PrintLogE("\nIMRSA: AES output of %zu bytes does not fit %zu", needed, out.size());
        return -1;
    }
    EVP_CIPHER_CTX* ctx = encrypt ? schedules.encrypt.get() : schedules.decrypt.get();
    int n = 0;
    if (whole && EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(whole)) != 1) {
        PrintLogE("\nIMRSA: AES failed");
        return -1;
    }
    if (encrypt && tail) {
        uint8_t last[kBlock] = {};
        std::memcpy(last, data.data() + whole, tail);
        const int ok = EVP_CipherUpdate(ctx, out.data() + whole, &n, last, static_cast<int>(kBlock));
        OPENSSL_cleanse(last, sizeof last);
        if (ok != 1) {
            PrintLogE("\nIMRSA: AES failed");
            return -1;
        }
    }
    *outLength = needed;
    return 0;
}

int IMRSA::aesEncrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out,
                                 std::size_t* outLength, int type) {
    switch (type) {
        case kSessionKey:
            return aesEncrptData(data, out, outLength);
        case kPublicAccountServerKey:
            return aesEncryptKey_PA(data, out, outLength);
        default:
            PrintLogI("\naesEncrptDatawithType: unknown type: %d", type);
            *outLength = 0;
            return -1;
    }
}

int IMRSA::aesDecrptDatawithType(std::span<const uint8_t> data, std::span<uint8_t> out,
                                 std::size_t* outLength, int type) {
    switch (type) {
        case kSessionKey:
            return aesDecrptData(data, out, outLength);
        case kPublicAccountServerKey:
            return aesDecrptData_PA_OK(data, out, outLength);
        default:
            PrintLogI("\naesDecrptDatawithType: unknown type: %d", type);
            *outLength = 0;
            return -1;
    }
}

int IMRSA::aesEncrptData(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength) {
    if (!m_sessionKeySchedules.ready()) {
        PrintLogI("\naesEncrptData(): Err, yet not have the session key");
        *outLength = 0;
        return 0;
    }
    return ecb(m_sessionKeySchedules, true, data, out, outLength);
}

int IMRSA::aesDecrptData(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength) {
    if (!m_sessionKeySchedules.ready()) {
        PrintLogI("\naesDecrptData(): Err, yet not have the session key");
        *outLength = 0;
        return 0;
    }
    return ecb(m_sessionKeySchedules, false, data, out, outLength);
}

int IMRSA::aesEncryptKey_PA(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength) {
    if (isZero(m_serverKey) || !m_serverKeySchedules.ready()) {
        PrintLogI("\naesEncryptKey_PA(): Err, yet not have the PA_Server_key");
        *outLength = 0;
        return 0;
    }
    return ecb(m_serverKeySchedules, true, data, out, outLength);
}

int IMRSA::aesDecrptData_PA_OK(std::span<const uint8_t> data, std::span<uint8_t> out,
                               std::size_t* outLength) {
    if (isZero(m_serverKey) || !m_serverKeySchedules.ready()) {
        PrintLogI("\naesDecrptData_PA_OK(): Err, yet not have the PA_Server_key");
        *outLength = 0;
        return 0;
    }
    return ecb(m_serverKeySchedules, false, data, out, outLength);
}

// ---------------------------------------------------------------------------
// Public-account login

int IMRSA::generateNRawKey(int) {
    if (isZero(m_rawKey)) {
        for (int draw = 0; draw < kRawKeyDraws && isZero(m_rawKey); ++draw) {
            if (!m_random(m_rawKey.data(), m_rawKey.size())) {
                OPENSSL_cleanse(m_rawKey.data(), m_rawKey.size());
                break;
            }
        }
        if (isZero(m_rawKey) || !setSchedules(&m_rawKeySchedules, m_rawKey)) {
            OPENSSL_cleanse(m_rawKey.data(), m_rawKey.size());
            PrintLogE("\ngenerateNRawKey(): no random key could be drawn");
            return -1;
        }
    }
    PrintLogI("loing to pub with key:");
    logKeyMd5(m_rawKey);
    return 0;
}

int IMRSA::RSAEncryptKey1(std::span<const uint8_t> data, std::vector<uint8_t>* out) {
    out->clear();
    if (!rsaPkcs1(m_publicAccountRsaKey.get(), RsaOp::kPublicEncrypt, data, out)) {
        PrintLogE("\nRSAEncryptKey1(): encryption with the public-account key failed");
        return -1;
    }
    return 0;
}

int IMRSA::aesEncryptKey_PA_Request(std::span<const uint8_t> data, std::span<uint8_t> out,
                                    std::size_t* outLength) {
    if (isZero(m_rawKey) || !m_rawKeySchedules.ready()) {
        PrintLogI("\naesEncryptKey_PA_Request(): Err, yet not have the PA_raw_key");
        *outLength = 0;
        return 0;
    }
    return ecb(m_rawKeySchedules, true, data, out, outLength);
}

int IMRSA::aesDecrptData_PA(std::span<const uint8_t> data, std::span<uint8_t> out, std::size_t* outLength) {
    if (isZero(m_rawKey) || !m_rawKeySchedules.ready()) {
        PrintLogI("\naesDecrptData_PA(): Err, yet not have the PA_raw_key");
        *outLength = 0;
        return 0;
    }
    return ecb(m_rawKeySchedules, false, data, out, outLength);
}

int IMRSA::aesDecrptData_PA_Resp(std::span<const uint8_t> data) {
    if (isZero(m_rawKey) || !m_rawKeySchedules.ready()) {
        PrintLogI("\naesDecrptData_PA_Resp(): Err, yet not have the PA_raw_key");
        return -1;
    }
    if (data.size() < kBlock || data.size() > kMaxPaResponse) {
        PrintLogE("\naesDecrptData_PA_Resp(): answer of %zu bytes refused", data.size());
        return -1;
    }
    // Only the first block becomes the key; the rest of the answer carries nothing.
    std::array<uint8_t, kPublicAccountKeySize> key{};
    std::size_t length = 0;
    Schedules schedules;
    const bool opened = ecb(m_rawKeySchedules, false, data.first(kBlock), key, &length) == 0;
    if (!opened || isZero(key) || !setSchedules(&schedules, key)) {
        OPENSSL_cleanse(key.data(), key.size());
        PrintLogE("\naesDecrptData_PA_Resp(): the answer holds no usable key");
        return -1;
    }
    PrintLogD("prev PA_KEY:");
    logKeyMd5(m_serverKey);
    m_serverKey = key;
    OPENSSL_cleanse(key.data(), key.size());
    m_serverKeySchedules = std::move(schedules);
    PrintLogD("now PA_KEY:");
    logKeyMd5(m_serverKey);
    return 0;
}

}  // namespace kocore
