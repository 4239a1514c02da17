// Certificate making for the emulator. Failures throw std::runtime_error: a
// test that cannot make its certificates cannot run at all.
#include "TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace ko::httpemu {

namespace {

template <class T, void (*Free)(T*)>
struct TestCertsDeleter {
    void operator()(T* p) const { Free(p); }
};
using TestCertsKey = std::unique_ptr<EVP_PKEY, TestCertsDeleter<EVP_PKEY, EVP_PKEY_free>>;
using TestCertsX509 = std::unique_ptr<X509, TestCertsDeleter<X509, X509_free>>;
using TestCertsBio = std::unique_ptr<BIO, TestCertsDeleter<BIO, BIO_free_all>>;

void testCertsCheck(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

std::string testCertsDrain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string testCertsPem(X509* cert) {
    TestCertsBio bio(BIO_new(BIO_s_mem()));
    testCertsCheck(PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    return testCertsDrain(bio.get());
}

std::string testCertsPem(EVP_PKEY* key) {
    TestCertsBio bio(BIO_new(BIO_s_mem()));
    testCertsCheck(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
                   "write key");
    return testCertsDrain(bio.get());
}

TestCertsX509 testCertsReadCert(const std::string& pem) {
    TestCertsBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    TestCertsX509 cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    testCertsCheck(cert != nullptr, "read certificate");
    return cert;
}

TestCertsKey testCertsReadKey(const std::string& pem) {
    TestCertsBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    TestCertsKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    testCertsCheck(key != nullptr, "read key");
    return key;
}

void testCertsAddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    testCertsCheck(ext != nullptr, "make extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

TestCertsX509 testCertsNew(EVP_PKEY* key, const std::string& commonName) {
    TestCertsX509 cert(X509_new());
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

}  // namespace

TestCertificates TestCertificates::make(const std::string& authorityName) {
    TestCertsKey key(EVP_EC_gen("P-256"));
    testCertsCheck(key != nullptr, "make authority key");
    auto cert = testCertsNew(key.get(), authorityName);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    testCertsAddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    testCertsAddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    testCertsAddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    testCertsCheck(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign authority");
    return TestCertificates{{testCertsPem(cert.get()), testCertsPem(key.get())}};
}

PemPair TestCertificates::issueServer(const PemPair& authority, const std::string& dnsName) {
    auto caCert = testCertsReadCert(authority.certificate);
    auto caKey = testCertsReadKey(authority.privateKey);
    TestCertsKey key(EVP_EC_gen("P-256"));
    testCertsCheck(key != nullptr, "make server key");
    auto cert = testCertsNew(key.get(), dnsName);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    testCertsAddExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    testCertsAddExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
    testCertsAddExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    testCertsAddExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
    testCertsAddExtension(cert.get(), caCert.get(), NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    testCertsCheck(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "sign server");
    return {testCertsPem(cert.get()), testCertsPem(key.get())};
}

}  // namespace ko::httpemu
