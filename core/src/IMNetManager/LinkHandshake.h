// LinkHandshake: the client's half of the four-message exchange that opens the
// IM link, of fast login and of the public-account login.
//
//   client                                   server
//   S1 (ctFlag 0, session block?) ─────────>
//                                 <───────── S2 (stage 1): signed temporary key,
//                                            or an encrypted new session id
//   S3 (ctFlag 2, client key)     ─────────>   (fast login: done here)
//                                 <───────── S4 (stage 3): session key, key seed,
//                                            heartbeat settings, new session id
//
// | step       | performed by     | link state after (set by the socket link) |
// |------------|------------------|-------------------------------------------|
// | S1 built   | buildS1          | 3                                         |
// | S3 built   | handleS2Data     | 5 (kSendS3)                               |
// | fast login | handleS2Data     | 7 (kFastLogin)                            |
// | connected  | handleS4Data     | 7 (true)                                  |
// | refused    | handleS2Data/S4  | closed with 100001 (kFailed / false)      |
//
// Thread affinity: its socket link's I/O thread, like the IMRSA it drives; no
// call is safe from elsewhere.
#pragma once

#include "wire/IMRSA.h"
#include "wire/IMV1Frame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace kocore {

// Lives on its socket link's I/O thread, like the IMRSA it drives; no call is
// safe from elsewhere. It sends nothing itself: it builds the frames the link
// sends and tells the link what each answer means. Fast-login session ids and
// the heartbeat values go to the login data cache (DataCenter), as the next S1
// and the heartbeat read them there.
class LinkHandshake {
public:
    static constexpr std::size_t kKeySeedSize = 16;
    static constexpr std::size_t kSessionBlockSize = 77;
    static constexpr std::size_t kMaxDeviceText = 254;  // its length and terminator fit one byte
    static constexpr int kMaxKeepAlive = 270;           // seconds
    static constexpr int kEchoAfterS4 = 10;             // seconds

    // What S1 is made of: the configuration's fast-login switch and the
    // login request and session id of the login data cache.
    struct S1Inputs {
        bool fastLogin = false;
        std::string sessionId;  // 36 characters, or empty when none is stored
        std::string imversion;
        std::string clientType;  // decimal text
        std::string platform;
        std::string device;
        std::string kickout;  // "false" asks the server not to kick other sessions

        // From KoCoreConfig and DataCenter.
        static S1Inputs fromCache();
    };

    // The server a handshake runs with, for its log lines.
    struct Peer {
        std::string host;
        int port = 0;
    };

    enum class S2Outcome { kFailed, kSendS3, kFastLogin };

    // The heartbeat's timing values, in seconds; the handshake sets them, the
    // heartbeat reads them.
    struct Intervals {
        int keepAlive = 0;
        int sign = 0;  // 0 until an S4 brought a positive sign_interval
        int echoTimeout = 0;
        int defaultEchoTimeout = 0;
    };

    explicit LinkHandshake(IMRSA& rsa);

    // The S1 frame for the connection to `peer`: 57 bytes, or 57 + 77 +
    // device bytes with a session block.
    static FrameBytes buildS1(const S1Inputs& inputs, const Peer& peer);

    // The server the link is connected to now; S2, S3 and S4 log it.
    void setPeer(Peer peer) { m_peer = std::move(peer); }

    // S2, the whole first frame of the buffer. kSendS3 fills *s3; kFastLogin
    // stored the new session id; kFailed means the link must close.
    S2Outcome handleS2Data(std::span<const uint8_t> frame, FrameBytes* s3);
    // S4; false when the link must close.
    bool handleS4Data(std::span<const uint8_t> frame);
    // Reads the S4 settings document (heartbeat values, new session id).
    void parserKeepAliveData(const char* text, std::size_t length);

    // The public-account login request for `token`, sealed with a fresh raw
    // key; `logId` 0 draws a new one. Empty when a key step fails.
    FrameBytes login_to_public_account(std::span<const uint8_t> token, long long logId);
    // Judges the platform's answer (the whole type-18 frame):
    // KOCORE_EVT_PUBLIC_LOGIN_OK when it installed the public-account key,
    // else KOCORE_EVT_PUBLIC_LOGIN_FAILED.
    int receivePublicAccountLoginResponse(std::span<const uint8_t> frame, long long logId);

    // The 16-byte key seed of the last S4; zero after reset().
    void getKeySeed(uint8_t* out) const;
    // For a disconnect: forgets the key seed.
    void reset();

    Intervals& intervals() { return m_intervals; }
    const Intervals& intervals() const { return m_intervals; }

private:
    bool tryFastLogin(std::span<const uint8_t> payload);

    IMRSA& m_rsa;
    std::array<uint8_t, kKeySeedSize> m_keySeed{};
    Intervals m_intervals;
    Peer m_peer;
};

}  // namespace kocore
