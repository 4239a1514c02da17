// HandshakeLayout: where each field lies in the payloads of the link's four
// handshake frames (the bytes after the 40-byte IMV1 header). Words are
// little-endian 32-bit (IMV1Header::loadWord / storeWord). The client's
// handshake and the loopback test server both build and read the frames
// through these names, so the two sides cannot drift apart.
//
// Thread affinity: none; constants only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kocore {

// S1, client to server: a fixed part, then (fast login only) the session
// block and the device text with its terminator.
struct S1Layout {
    static constexpr std::size_t kModeAt = 0;             // byte: 2 fast login, 3 full handshake
    static constexpr std::size_t kVariantAt = 1;          // byte: always 2
    static constexpr std::size_t kConnectTypeAt = 9;      // word: 1 when the login says kickout "false"
    static constexpr std::size_t kSessionDataLenAt = 13;  // word: session block plus device data
    static constexpr std::size_t kFixedSize = 17;         // the session block starts here

    // Offsets inside the session block.
    static constexpr std::size_t kImVersionAt = 0;
    static constexpr std::size_t kImVersionSize = 16;
    static constexpr std::size_t kClientTypeAt = 16;  // byte
    static constexpr std::size_t kPlatformAt = 17;
    static constexpr std::size_t kPlatformSize = 10;
    static constexpr std::size_t kSessionIdAt = 27;      // 36 characters
    static constexpr std::size_t kDeviceDataLenAt = 64;  // byte: device text plus terminator
    static constexpr std::size_t kBlockSize = 77;        // the device text follows
};

// S2, server to client: the server's key data signed by a root key, or (fast
// login) the new session id sealed with the session key.
struct S2Layout {
    static constexpr std::size_t kMarkerAt = 0;        // byte: must be 2
    static constexpr std::size_t kRootKeyIndexAt = 1;  // byte
    static constexpr std::size_t kKeyBitsAt = 2;       // word: 1024
    static constexpr std::size_t kFastLoginAt = 6;     // word: 1 answers a fast login
    static constexpr std::size_t kKeyDataLenAt = 14;   // word
    static constexpr std::size_t kFixedSize = 18;      // the key data or sealed id follows
    static constexpr uint8_t kMarker = 2;
};

// S3, client to server: the client's public key, sealed.
struct S3Layout {
    static constexpr std::size_t kKeyLenAt = 8;    // word
    static constexpr std::size_t kFixedSize = 12;  // the sealed key follows
};

// S4, server to client: key seed, keep-alive bound and the session key sealed
// for the client, then the settings text.
struct S4Layout {
    static constexpr std::size_t kKeySeedAt = 0;
    static constexpr std::size_t kKeySeedSize = 16;
    static constexpr std::size_t kKeepAliveAt = 16;     // word: seconds
    static constexpr std::size_t kSealedKeyLenAt = 28;  // word
    static constexpr std::size_t kFixedSize = 32;       // the sealed key and the settings follow
};

}  // namespace kocore
