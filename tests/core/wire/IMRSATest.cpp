// IMRSA against a server half played with OpenSSL directly: the S2 -> S3 -> S4
// handshake, AES frame bodies checked against a reference cipher, the
// public-account login, and the malformed handshake inputs it must refuse.
#include "support/TestEnvironment.h"
#include "wire/ClientKeyMaker.h"
#include "wire/IMRSA.h"

#include "RsaHandshakeServer.h"
#include "core/CoreLogCapture.h"
#include "platform/Deployment.h"
#include "platform/SecretMask.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using kocore::IMRSA;
using kotest::Bytes;
using kotest::RsaHandshakeServer;

Bytes randomBytes(std::size_t n) {
    Bytes out(n);
    if (n) RAND_bytes(out.data(), static_cast<int>(n));
    return out;
}

Bytes zeroFilled(std::span<const uint8_t> data) {
    Bytes out(data.begin(), data.end());
    out.resize((data.size() + 15) / 16 * 16, 0);
    return out;
}

std::string hex(std::span<const uint8_t> bytes, bool upper) {
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, upper ? "%02X" : "%02x", b);
        out += two;
    }
    return out;
}

bool anyLineContains(const std::vector<std::string>& lines, const std::string& needle) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

// Runs the whole handshake and returns the session key the server chose.
Bytes handshake(IMRSA& rsa, RsaHandshakeServer& server, int index, std::size_t keyLength = 16) {
    const Bytes s2 = server.makeS2KeyData(index);
    EXPECT_EQ(rsa.saveS2Data(index, 1024, s2), 0);
    Bytes s3;
    EXPECT_EQ(rsa.getS3Data(&s3), 0);
    EXPECT_EQ(s3.size(), 256u);
    EXPECT_EQ(server.openS3(s3), rsa.clientPublicKeyDer());
    const Bytes sessionKey = randomBytes(keyLength);
    EXPECT_EQ(rsa.saveS4Data(RsaHandshakeServer::sealFor(rsa.clientPublicKeyDer(), sessionKey)), 0);
    return sessionKey;
}

// Frames sealed by the client open on the server and the reverse.
void expectFramesWork(IMRSA& rsa, const Bytes& sessionKey, std::size_t length) {
    const Bytes plain = randomBytes(length);
    Bytes sealed(length + 16);
    std::size_t sealedLength = 99;
    ASSERT_EQ(rsa.aesEncrptData(plain, sealed, &sealedLength), 0);
    sealed.resize(sealedLength);
    EXPECT_EQ(RsaHandshakeServer::aesEcb(sessionKey, sealed, false), zeroFilled(plain));

    const Bytes fromServer = RsaHandshakeServer::aesEcb(sessionKey, zeroFilled(plain), true);
    Bytes opened(fromServer.size());
    std::size_t openedLength = 0;
    ASSERT_EQ(rsa.aesDecrptData(fromServer, opened, &openedLength), 0);
    EXPECT_EQ(opened, zeroFilled(plain));
}

class IMRSATest : public ::testing::Test {
protected:
    RsaHandshakeServer m_server;
    IMRSA m_rsa{m_server.publicKeys()};
};

TEST_F(IMRSATest, ClientKeyIs1024BitPkcs1WithExponent65537) {
    const Bytes& der = m_rsa.clientPublicKeyDer();
    ASSERT_EQ(der.size(), 140u);
    auto key = RsaHandshakeServer::parsePublic(der);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 1024);
    BIGNUM* e = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), "e", &e), 1);
    EXPECT_EQ(BN_get_word(e), 65537u);
    BN_free(e);
}

TEST_F(IMRSATest, HandshakeRoundTripWithEveryRootKeyAndKeySize) {
    const std::size_t keySizes[] = {16, 24, 32};
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        const Bytes key = handshake(m_rsa, m_server, index, keySizes[index % 3]);
        EXPECT_TRUE(m_rsa.hasSessionKey());
        expectFramesWork(m_rsa, key, 1 + static_cast<std::size_t>(index) * 37);
    }
}

TEST_F(IMRSATest, S2AcceptsWholeBlocksOfAnyChunkingAndIgnoresATrailingPartialBlock) {
    for (std::size_t chunk : {117u, 70u, 50u}) {
        SCOPED_TRACE(chunk);
        Bytes s2 = m_server.makeS2KeyData(2, chunk);
        s2.push_back(0xAB);  // only whole blocks are read; the rest is ignored
        ASSERT_EQ(m_rsa.saveS2Data(2, 1024, s2), 0);
        Bytes s3;
        ASSERT_EQ(m_rsa.getS3Data(&s3), 0);
        EXPECT_EQ(m_server.openS3(s3), m_rsa.clientPublicKeyDer());
    }
}

TEST_F(IMRSATest, RecordsOnlyRootKeyIndexesOneToSeven) {
    EXPECT_EQ(m_rsa.rootKeyIndex(), 0);
    ASSERT_EQ(m_rsa.saveS2Data(0, 1024, m_server.makeS2KeyData(0)), 0);
    EXPECT_EQ(m_rsa.rootKeyIndex(), 0);
    ASSERT_EQ(m_rsa.saveS2Data(5, 1024, m_server.makeS2KeyData(5)), 0);
    EXPECT_EQ(m_rsa.rootKeyIndex(), 5);
    ASSERT_EQ(m_rsa.saveS2Data(0, 1024, m_server.makeS2KeyData(0)), 0);
    EXPECT_EQ(m_rsa.rootKeyIndex(), 5);
}

TEST_F(IMRSATest, RefusesMalformedS2AndKeepsTheEarlierServerKey) {
    const Bytes good = m_server.makeS2KeyData(3);
    const Bytes garbageKey = m_server.signChunks(3, Bytes(140, 0x41), 100);
    const Bytes tooLong = m_server.signChunks(3, Bytes(4200, 0x30), 100);
    struct Case {
        const char* name;
        int index;
        uint32_t bits;
        Bytes data;
    } cases[] = {
        {"index below range", -1, 1024, good},
        {"index above range", 8, 1024, good},
        {"index byte 255", 255, 1024, good},
        {"zero key size", 3, 0, good},
        {"key size not whole bytes", 3, 1020, good},
        {"key size of one byte", 3, 8, good},
        {"key size of another root", 3, 2048, good},
        {"huge key size", 3, 0xFFFFFFF8u, good},
        {"no whole block", 3, 1024, Bytes(good.begin(), good.begin() + 127)},
        {"empty", 3, 1024, {}},
        {"signed by another root", 4, 1024, good},
        {"block corrupted", 3, 1024,
         [&] {
             Bytes b = good;
             b[130] ^= 0x01;
             return b;
         }()},
        {"opens to no key", 3, 1024, garbageKey},
        {"opens to more than 4096 bytes", 3, 1024, tooLong},
    };

    // A first, good S2 installs a server key that every refusal must keep.
    const Bytes firstS2 = m_server.makeS2KeyData(1);
    ASSERT_EQ(m_rsa.saveS2Data(1, 1024, firstS2), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_rsa.saveS2Data(c.index, c.bits, c.data), -1);
    }
    Bytes s3;
    ASSERT_EQ(m_rsa.getS3Data(&s3), 0);
    EXPECT_EQ(m_server.openS3(s3), m_rsa.clientPublicKeyDer());
}

TEST_F(IMRSATest, RefusesMalformedS4AndKeepsTheEarlierSessionKey) {
    const Bytes key = handshake(m_rsa, m_server, 1);
    const Bytes& client = m_rsa.clientPublicKeyDer();
    const Bytes good = RsaHandshakeServer::sealFor(client, randomBytes(16));
    struct Case {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"short of one block", Bytes(good.begin(), good.begin() + 127)},
        {"block that does not open", randomBytes(128)},
        {"key of 0 bytes", RsaHandshakeServer::sealFor(client, Bytes{})},
        {"key of 15 bytes", RsaHandshakeServer::sealFor(client, randomBytes(15))},
        {"key of 17 bytes", RsaHandshakeServer::sealFor(client, randomBytes(17))},
        {"key of 64 bytes", RsaHandshakeServer::sealFor(client, randomBytes(64))},
        {"key of 1025 bytes", RsaHandshakeServer::sealFor(client, randomBytes(1025))},
        {"second block does not open",
         [&] {
             Bytes b = good;
             b.resize(256, 0x5A);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_rsa.saveS4Data(c.data), -1);
        EXPECT_TRUE(m_rsa.hasSessionKey());
    }
    expectFramesWork(m_rsa, key, 45);
}

TEST_F(IMRSATest, NoServerKeyNoS3AndNoSessionKeyNoFrames) {
    kotest::CoreLogCapture log;
    Bytes s3{1, 2, 3};
    EXPECT_EQ(m_rsa.getS3Data(&s3), -1);
    EXPECT_TRUE(s3.empty());

    Bytes out(32, 0xEE);
    std::size_t length = 7;
    EXPECT_EQ(m_rsa.aesEncrptData(randomBytes(17), out, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out, Bytes(32, 0xEE));
    EXPECT_TRUE(anyLineContains(log.lines(), "aesEncrptData(): Err, yet not have the session key"));
}

TEST_F(IMRSATest, FrameEncryptionRoundsUpToWholeBlocksWithZeroFill) {
    const Bytes key = handshake(m_rsa, m_server, 0);
    struct Case {
        std::size_t in, out;
    } cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {32, 32}, {1025, 1040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Bytes plain = randomBytes(c.in);
        Bytes out(c.out + 16, 0xEE);
        std::size_t length = 99;
        ASSERT_EQ(m_rsa.aesEncrptDatawithType(plain, out, &length, IMRSA::kSessionKey), 0);
        ASSERT_EQ(length, c.out);
        out.resize(length);
        EXPECT_EQ(RsaHandshakeServer::aesEcb(key, out, false), zeroFilled(plain));
    }
}

TEST_F(IMRSATest, FrameDecryptionOpensWholeBlocksAndReportsTheInputLength) {
    const Bytes key = handshake(m_rsa, m_server, 0);
    const Bytes plain = randomBytes(16);
    Bytes input = RsaHandshakeServer::aesEcb(key, plain, true);
    const Bytes tail{0xA1, 0xA2, 0xA3, 0xA4};
    input.insert(input.end(), tail.begin(), tail.end());

    Bytes out(20, 0);
    std::size_t length = 0;
    ASSERT_EQ(m_rsa.aesDecrptDatawithType(input, out, &length, IMRSA::kSessionKey), 0);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), plain);
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(4, 0));  // the partial block stays undecrypted
}

TEST_F(IMRSATest, OutputBufferTooSmallWritesNothing) {
    handshake(m_rsa, m_server, 0);
    Bytes out(31, 0xEE);
    std::size_t length = 5;
    EXPECT_EQ(m_rsa.aesEncrptData(randomBytes(17), out, &length), -1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out, Bytes(31, 0xEE));
    EXPECT_EQ(m_rsa.aesDecrptData(randomBytes(20), std::span<uint8_t>(out).first(19), &length), -1);
    EXPECT_EQ(length, 0u);
}

TEST_F(IMRSATest, UnknownDataTypeLeavesTheOutputAlone) {
    handshake(m_rsa, m_server, 0);
    kotest::CoreLogCapture log;
    Bytes out(32, 0xEE);
    std::size_t length = 9;
    EXPECT_EQ(m_rsa.aesEncrptDatawithType(randomBytes(16), out, &length, 2), -1);
    EXPECT_EQ(m_rsa.aesDecrptDatawithType(randomBytes(16), out, &length, 7), -1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out, Bytes(32, 0xEE));
    EXPECT_TRUE(anyLineContains(log.lines(), "aesEncrptDatawithType: unknown type: 2"));
    EXPECT_TRUE(anyLineContains(log.lines(), "aesDecrptDatawithType: unknown type: 7"));
}

TEST_F(IMRSATest, PublicAccountKeyIsMissingUntilTheAnswerArrives) {
    kotest::CoreLogCapture log;
    Bytes out(32);
    std::size_t length = 9;
    EXPECT_EQ(m_rsa.aesEncryptKey_PA(randomBytes(17), out, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(m_rsa.aesDecrptDatawithType(randomBytes(16), out, &length, IMRSA::kPublicAccountServerKey), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(anyLineContains(log.lines(), "aesEncryptKey_PA(): Err, yet not have the PA_Server_key"));
    EXPECT_TRUE(anyLineContains(log.lines(), "aesDecrptData_PA_OK(): Err, yet not have the PA_Server_key"));
    EXPECT_TRUE(m_rsa.checkKeyIsZero(IMRSA::AESKEY_RAW));
    EXPECT_TRUE(m_rsa.checkKeyIsZero(IMRSA::AESKEY_SERVER));
    EXPECT_TRUE(m_rsa.checkKeyIsZero(2));
}

TEST_F(IMRSATest, PublicAccountLoginRoundTrip) {
    ASSERT_EQ(m_rsa.generateNRawKey(0), 0);
    const Bytes rawKey(m_rsa.publicAccountRawKey().begin(), m_rsa.publicAccountRawKey().end());
    EXPECT_FALSE(m_rsa.checkKeyIsZero(IMRSA::AESKEY_RAW));

    // Request: the raw key under the platform's RSA key, the token under the raw key.
    Bytes sealedKey;
    ASSERT_EQ(m_rsa.RSAEncryptKey1(rawKey, &sealedKey), 0);
    EXPECT_EQ(sealedKey.size(), 128u);
    EXPECT_EQ(m_server.openPublicAccountKey(sealedKey), rawKey);
    const std::string token = "token-of-twenty-three!!";
    Bytes sealedToken(32);
    std::size_t length = 0;
    ASSERT_EQ(m_rsa.aesEncryptKey_PA_Request({reinterpret_cast<const uint8_t*>(token.data()), token.size()},
                                             sealedToken, &length),
              0);
    ASSERT_EQ(length, 32u);
    const Bytes openedToken = RsaHandshakeServer::aesEcb(rawKey, sealedToken, false);
    EXPECT_EQ(std::string(openedToken.begin(), openedToken.begin() + 23), token);

    // Answer: the platform's key under the raw key; type 1 frames then work.
    const Bytes serverKey = randomBytes(16);
    ASSERT_EQ(m_rsa.aesDecrptData_PA_Resp(RsaHandshakeServer::aesEcb(rawKey, serverKey, true)), 0);
    EXPECT_FALSE(m_rsa.checkKeyIsZero(IMRSA::AESKEY_SERVER));
    const Bytes plain = randomBytes(40);
    Bytes out(48);
    ASSERT_EQ(m_rsa.aesEncrptDatawithType(plain, out, &length, IMRSA::kPublicAccountServerKey), 0);
    ASSERT_EQ(length, 48u);
    EXPECT_EQ(RsaHandshakeServer::aesEcb(serverKey, out, false), zeroFilled(plain));
    Bytes opened(48);
    ASSERT_EQ(m_rsa.aesDecrptData_PA_OK(out, opened, &length), 0);
    EXPECT_EQ(opened, zeroFilled(plain));

    // The raw key also opens data of the platform.
    ASSERT_EQ(
        m_rsa.aesDecrptData_PA(RsaHandshakeServer::aesEcb(rawKey, zeroFilled(plain), true), opened, &length),
        0);
    EXPECT_EQ(opened, zeroFilled(plain));
}

TEST_F(IMRSATest, PublicAccountAnswerIsRefusedWithoutRawKeyOrWithBadLength) {
    EXPECT_EQ(m_rsa.aesDecrptData_PA_Resp(randomBytes(16)), -1);
    ASSERT_EQ(m_rsa.generateNRawKey(0), 0);
    const Bytes rawKey(m_rsa.publicAccountRawKey().begin(), m_rsa.publicAccountRawKey().end());
    for (std::size_t size : {0u, 15u, 4097u}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(m_rsa.aesDecrptData_PA_Resp(randomBytes(size)), -1);
    }
    EXPECT_EQ(m_rsa.aesDecrptData_PA_Resp(RsaHandshakeServer::aesEcb(rawKey, Bytes(16, 0), true)), -1);
    EXPECT_TRUE(m_rsa.checkKeyIsZero(IMRSA::AESKEY_SERVER));
    EXPECT_EQ(m_rsa.aesDecrptData_PA_Resp(RsaHandshakeServer::aesEcb(rawKey, randomBytes(4096), true)), 0);
}

TEST(IMRSARandomTest, RawKeyIsDrawnOnceAndNeverAllZero) {
    RsaHandshakeServer server;
    int draws = 0;
    IMRSA rsa(server.publicKeys(), [&](uint8_t* out, std::size_t n) {
        std::fill(out, out + n, draws++ < 2 ? 0 : static_cast<uint8_t>(draws));
        return true;
    });
    ASSERT_EQ(rsa.generateNRawKey(0), 0);
    EXPECT_EQ(draws, 3);
    const Bytes first(rsa.publicAccountRawKey().begin(), rsa.publicAccountRawKey().end());
    EXPECT_EQ(first, Bytes(16, 3));
    ASSERT_EQ(rsa.generateNRawKey(0), 0);
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(Bytes(rsa.publicAccountRawKey().begin(), rsa.publicAccountRawKey().end()), first);
}

TEST(IMRSARandomTest, FailingRandomSourceLeavesNoKey) {
    RsaHandshakeServer server;
    for (bool yieldsZeros : {false, true}) {
        SCOPED_TRACE(yieldsZeros);
        IMRSA rsa(server.publicKeys(), [&](uint8_t* out, std::size_t n) {
            std::fill(out, out + n, 0);
            return yieldsZeros;
        });
        EXPECT_EQ(rsa.generateNRawKey(0), -1);
        EXPECT_TRUE(rsa.checkKeyIsZero(IMRSA::AESKEY_RAW));
        Bytes out(16);
        std::size_t length = 3;
        EXPECT_EQ(rsa.aesEncryptKey_PA_Request(randomBytes(16), out, &length), 0);
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(IMRSATest, KeysReachTheLogOnlyAsFingerprints) {
    kotest::CoreLogCapture log;
    const Bytes sessionKey = handshake(m_rsa, m_server, 2, 32);
    ASSERT_EQ(m_rsa.generateNRawKey(0), 0);
    const Bytes rawKey(m_rsa.publicAccountRawKey().begin(), m_rsa.publicAccountRawKey().end());
    const Bytes serverKey = randomBytes(16);
    ASSERT_EQ(m_rsa.aesDecrptData_PA_Resp(RsaHandshakeServer::aesEcb(rawKey, serverKey, true)), 0);

    const auto lines = log.lines();
    EXPECT_TRUE(anyLineContains(lines, "loing to pub with key:"));
    EXPECT_TRUE(anyLineContains(lines, "prev PA_KEY:"));
    EXPECT_TRUE(anyLineContains(lines, "now PA_KEY:"));
    EXPECT_TRUE(anyLineContains(lines, "dataMD5[hex]=" + ko::SecretMask::fingerprint(rawKey.data(), 16)));
    EXPECT_TRUE(anyLineContains(lines, "dataMD5[hex]=" + ko::SecretMask::fingerprint(serverKey.data(), 16)));
    for (const Bytes* key : {&sessionKey, &rawKey, &serverKey}) {
        const std::span<const uint8_t> head(key->data(), 6);  // any run of the key would do
        EXPECT_FALSE(anyLineContains(lines, hex(head, true)));
        EXPECT_FALSE(anyLineContains(lines, hex(head, false)));
    }
}

TEST_F(IMRSATest, ReleasedRootKeysFailTheNextS2) {
    const Bytes s2 = m_server.makeS2KeyData(1);
    m_rsa.LeaveRK();
    EXPECT_EQ(m_rsa.saveS2Data(1, 1024, s2), -1);
}

TEST(IMRSAKeysTest, ReadsBase64KeysFromDeploymentAndReportsBadOnes) {
    RsaHandshakeServer server;
    const kocore::IMRSAKeys expected = server.publicKeys();
    nlohmann::ordered_json roots = nlohmann::ordered_json::array();
    for (const Bytes& der : expected.rootKeys) roots.push_back(RsaHandshakeServer::toBase64(der));
    roots[6] = "not base64!";
    roots.erase(7);
    nlohmann::ordered_json settings = {
        {"kocore",
         {{"rsa_root_keys", roots},
          {"rsa_public_account_key", RsaHandshakeServer::toBase64(expected.publicAccountKey)}}}};
    const ko::Deployment deployment = ko::Deployment::fromText(settings.dump());

    kotest::CoreLogCapture log;
    const kocore::IMRSAKeys keys = kocore::IMRSAKeys::fromDeployment(deployment);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(keys.rootKeys[i], expected.rootKeys[i]) << i;
    EXPECT_TRUE(keys.rootKeys[6].empty());
    EXPECT_TRUE(keys.rootKeys[7].empty());
    EXPECT_EQ(keys.publicAccountKey, expected.publicAccountKey);
    EXPECT_TRUE(anyLineContains(log.lines(), "kocore.rsa_root_keys[6]"));
    EXPECT_TRUE(anyLineContains(log.lines(), "kocore.rsa_root_keys[7]"));

    // A missing key only fails the steps that need it.
    IMRSA rsa(keys);
    EXPECT_EQ(rsa.saveS2Data(6, 1024, server.makeS2KeyData(6)), -1);
    EXPECT_EQ(rsa.saveS2Data(5, 1024, server.makeS2KeyData(5)), 0);
}

TEST(IMRSAKeysTest, InstalledAndTestKeySetsDiffer) {
    const auto installed = ko::Deployment::fromFile(kotest::sourcePath("platform/data/deployment.json"));
    const auto test = ko::Deployment::fromFile(kotest::sourcePath("tests/data/deployment.json"));
    const kocore::IMRSAKeys a = kocore::IMRSAKeys::fromDeployment(installed);
    const kocore::IMRSAKeys b = kocore::IMRSAKeys::fromDeployment(test);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(a.rootKeys[i].size(), 140u) << i;
        EXPECT_EQ(b.rootKeys[i].size(), 140u) << i;
        for (std::size_t j = 0; j < 8; ++j) EXPECT_NE(a.rootKeys[i], b.rootKeys[j]) << i << "," << j;
    }
    EXPECT_NE(a.publicAccountKey, b.publicAccountKey);
}

// The process's deployment (the test copy) holds root keys whose private halves
// the test server section holds, so links built with default keys can be
// driven end to end against a loopback server.
TEST(IMRSAE2E, DefaultKeysMatchTheTestServerPrivateHalves) {
    RsaHandshakeServer server = RsaHandshakeServer::fromDeployment(ko::Deployment::instance());
    IMRSA rsa;
    for (int index : {0, 7}) {
        SCOPED_TRACE(index);
        const Bytes key = handshake(rsa, server, index);
        expectFramesWork(rsa, key, 100);
    }
    ASSERT_EQ(rsa.generateNRawKey(0), 0);
    const Bytes rawKey(rsa.publicAccountRawKey().begin(), rsa.publicAccountRawKey().end());
    Bytes sealed;
    ASSERT_EQ(rsa.RSAEncryptKey1(rawKey, &sealed), 0);
    EXPECT_EQ(server.openPublicAccountKey(sealed), rawKey);
}

}  // namespace

// With a key source every S3 carries a key pair of its own, and S4 opens with
// the pair of the S3 just sent, never with an earlier one.
TEST(IMRSAKeySourceTest, EveryHandshakeUsesANewClientKeyPair) {
    RsaHandshakeServer server;
    kocore::ClientKeyMaker maker;
    IMRSA rsa(server.publicKeys(), {}, [&] { return maker.take(); });
    EXPECT_TRUE(rsa.clientPublicKeyDer().empty());  // none made before it is needed

    std::vector<Bytes> seen;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(rsa.saveS2Data(0, 1024, server.makeS2KeyData(0)), 0);
        Bytes s3;
        ASSERT_EQ(rsa.getS3Data(&s3), 0);
        const Bytes clientDer = server.openS3(s3);
        ASSERT_EQ(clientDer, rsa.clientPublicKeyDer());
        for (const Bytes& earlier : seen) EXPECT_NE(clientDer, earlier);
        if (!seen.empty()) {
            // A session key sealed for the previous pair no longer opens.
            EXPECT_EQ(rsa.saveS4Data(RsaHandshakeServer::sealFor(seen.back(), randomBytes(16))), -1);
        }
        const Bytes sessionKey = randomBytes(16);
        ASSERT_EQ(rsa.saveS4Data(RsaHandshakeServer::sealFor(clientDer, sessionKey)), 0);
        expectFramesWork(rsa, sessionKey, 100);
        seen.push_back(clientDer);
    }
}

TEST(IMRSAKeySourceTest, NoKeyFromTheSourceFailsS3) {
    RsaHandshakeServer server;
    IMRSA rsa(server.publicKeys(), {}, [] { return IMRSA::Pkey(); });
    ASSERT_EQ(rsa.saveS2Data(0, 1024, server.makeS2KeyData(0)), 0);
    Bytes s3;
    EXPECT_EQ(rsa.getS3Data(&s3), -1);
    EXPECT_TRUE(s3.empty());
}
