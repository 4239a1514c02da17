// IMRSA's handshake inputs from the wire. The first byte picks the stage:
//   0  S2 as it arrives: byte 1 the root-key index, bytes 2-5 the key size in
//      bits (little-endian), the rest the key data;
//   1  S2 whose key data is the rest signed with a real root key, so the
//      server-key parser sees arbitrary bytes;
//   2  S4 key data as it arrives;
//   3  S4 whose key data is the rest sealed for the client key, so the
//      session-key checks see arbitrary keys.
// Beyond not crashing: a sealed S4 installs a key exactly when it is 16, 24 or
// 32 bytes long, and the frame functions keep their length rules whatever key
// is installed.
#include "fuzz/FuzzTarget.h"

#include "RsaHandshakeServer.h"
#include "wire/IMRSA.h"

#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kMaxSealed = 1100;  // a little past the longest session key

struct Peers {
    kotest::RsaHandshakeServer server;
    kocore::IMRSA rsa{server.publicKeys()};
};

Peers& peers() {
    static Peers p;
    return p;
}

void checkFrames(kocore::IMRSA& rsa, std::span<const uint8_t> data) {
    std::vector<uint8_t> out(data.size() + 16);
    std::size_t length = 0;
    rsa.aesEncrptData(data, out, &length);
    if (rsa.hasSessionKey() && length != (data.size() + 15) / 16 * 16) std::abort();
    rsa.aesDecrptData(data, out, &length);
    if (rsa.hasSessionKey() && length != data.size()) std::abort();
}

}  // namespace

KO_FUZZ_TARGET(IMRSA) {
    if (size < 1) return 0;
    Peers& p = peers();
    const std::span<const uint8_t> input(data, size);
    const std::span<const uint8_t> rest = input.subspan(1);
    switch (data[0] % 4) {
        case 0: {
            if (size < 6) return 0;
            const uint32_t bits =
                data[2] | data[3] << 8 | data[4] << 16 | static_cast<uint32_t>(data[5]) << 24;
            p.rsa.saveS2Data(data[1], bits, input.subspan(6));
            break;
        }
        case 1: {
            if (rest.size() < 2 || rest.size() > 4 * 117) return 0;
            const int index = rest[0] % 8;
            const std::vector<uint8_t> signedData = p.server.signChunks(index, rest.subspan(1), 117);
            if (p.rsa.saveS2Data(index, 1024, signedData) == 0) {
                std::vector<uint8_t> s3;
                p.rsa.getS3Data(&s3);
            }
            break;
        }
        case 2:
            p.rsa.saveS4Data(rest);
            break;
        case 3: {
            if (rest.size() > kMaxSealed) return 0;
            const auto sealed = kotest::RsaHandshakeServer::sealFor(p.rsa.clientPublicKeyDer(), rest);
            const int result = p.rsa.saveS4Data(sealed);
            const bool usable = rest.size() == 16 || rest.size() == 24 || rest.size() == 32;
            if ((result == 0) != usable) std::abort();
            break;
        }
    }
    checkFrames(p.rsa, rest);
    return 0;
}
