// IFrameCipher: the AES-ECB step of the IMV1 frame, behind an interface so the
// frame code serves both ends of the link: the client encrypts with the keys
// its handshake installed in IMRSA, the loopback test server with the keys it
// chose itself.
//
// Thread affinity: the thread that owns the frame codec using the cipher; no
// call is safe from elsewhere, so implementations need no lock.
#pragma once

#include "wire/IMRSA.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kocore {

// Called only on the thread that owns the frame codec using it; an
// implementation needs no lock of its own.
//
// The contract is IMRSA's aesEncrptDatawithType / aesDecrptDatawithType:
// encryption zero-fills the last partial block and writes the input length
// rounded up to 16 bytes; decryption opens whole blocks and reports the input
// length; without the key of `keyType` nothing is written, *outLength is 0 and
// the result is 0; -1 for an `out` too small or an unknown type.
class IFrameCipher {
public:
    virtual ~IFrameCipher() = default;
    virtual int encrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                        std::size_t* outLength) = 0;
    virtual int decrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                        std::size_t* outLength) = 0;
};

// The client's cipher: the keys its IMRSA holds (key type 0 the session key of
// S4, 1 the public-account server key). Same thread as the IMRSA it wraps.
class IMRSAFrameCipher final : public IFrameCipher {
public:
    explicit IMRSAFrameCipher(IMRSA& rsa) : m_rsa(rsa) {}
    int encrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                std::size_t* outLength) override {
        return m_rsa.aesEncrptDatawithType(in, out, outLength, keyType);
    }
    int decrypt(int keyType, std::span<const uint8_t> in, std::span<uint8_t> out,
                std::size_t* outLength) override {
        return m_rsa.aesDecrptDatawithType(in, out, outLength, keyType);
    }

private:
    IMRSA& m_rsa;
};

}  // namespace kocore
