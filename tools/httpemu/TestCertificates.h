// TestCertificates: a throw-away certificate authority and server
// certificates for the HTTPS emulator, made in memory with OpenSSL when an
// emulator starts (EC P-256 keys: fast to make, valid one day).
//
// Thread affinity: none; functions return values.
#pragma once

#include <string>

namespace ko::httpemu {

struct PemPair {
    std::string certificate;  // PEM
    std::string privateKey;   // PEM, unencrypted
};

struct TestCertificates {
    PemPair authority;  // self-signed, may sign servers
    // Signed by the authority for one DNS name (subjectAltName), server use.
    static PemPair issueServer(const PemPair& authority, const std::string& dnsName);
    static TestCertificates make(const std::string& authorityName = "ZantoKo Test Authority");
};

}  // namespace ko::httpemu
