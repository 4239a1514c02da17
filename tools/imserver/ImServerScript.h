// What a test tells the loopback IM server to do at each handshake step, and
// what the server records of every frame it receives.
#pragma once

#include "wire/IMV1Frame.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ko::imserver {

// How the server meets one step of the client's.
enum class StepAction {
    kAnswer,   // answer as scripted
    kSilence,  // read on, never answer
    kClose,    // close the connection instead of answering
};

struct S2Script {
    StepAction action = StepAction::kAnswer;
    std::chrono::milliseconds delay{0};
    uint8_t firstByte = 2;         // anything else is refused by the client
    int keyIndex = 0;              // root key announced in S2 (0-7)
    std::optional<int> signIndex;  // root key actually signing; unset: keyIndex
    bool acceptFastLogin = true;   // answer a known session block with a fast login
};

struct S4Script {
    StepAction action = StepAction::kAnswer;
    std::chrono::milliseconds delay{0};
    uint32_t keepAlive = 120;   // seconds, the S4 word
    bool withHeartbeat = true;  // the settings document's heartbeat element
    int signInterval = 300;
    int echoTimeout = 30;
    std::optional<std::string> sessionId;  // unset: a fresh 36-character id
    long long baseLogId = 0;               // carried in the S4 header
};

// How one listening port treats what it accepts, below the handshake: each
// applies to a connection's first reply (its first bytes to the client) or to
// everything it sends.
struct ListenScript {
    bool refuse = false;  // close every connection as soon as it is accepted
    std::chrono::milliseconds firstReplyDelay{0};
    std::optional<std::size_t> closeAfterBytes;  // close once this many bytes went out
    std::optional<std::size_t> shortFirstReply;  // send only this much of the first reply, then nothing
    std::optional<uint32_t> firstReplyVersion;   // the first reply's version word (a client wants 0x10000)
};

struct HandshakeScript {
    S2Script s2;
    S4Script s4;
    bool echoHeartbeats = true;              // answer heartbeats with an echo frame
    std::chrono::milliseconds echoDelay{0};  // ... this much later
    bool acceptPublicAccountLogin = true;    // false: answer with nSrcDataLen 1
    // Raw bytes sent, one write each, just ahead of every login answer (bad
    // frames a client must skip, for instance).
    std::vector<std::vector<uint8_t>> aheadOfLoginAnswer;
};

// One frame the server received, as it came and as it opened.
struct ReceivedFrame {
    enum Kind { kS1, kS3, kHeartbeat, kData, kPublicAccountLogin, kOther } kind = kOther;
    int connection = 0;  // 1 for the first accepted connection, and so on
    kocore::IMV1Header header;
    std::vector<uint8_t> frame;  // header and payload as received
    std::string packet;          // kData: the opened packet; kPublicAccountLogin: the token
    std::string sessionId;       // kS1: the session id of its session block, if any
    std::string commandWord() const { return packet.substr(0, packet.find_first_of(" \r\n")); }
};

}  // namespace ko::imserver
