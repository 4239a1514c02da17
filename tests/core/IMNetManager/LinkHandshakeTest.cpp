// The client's handshake steps: S1 byte layouts, the refusals of malformed S2
// and S4 frames, the heartbeat values S4 leaves behind, and the public-account
// login; end to end, the whole exchange and fast login over loopback TCP
// through the connection racer against the loopback IM server.
#include "IMNetManager/LinkHandshake.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "RsaHandshakeServer.h"
#include "core/CoreLogCapture.h"
#include "core/TransportTestKit.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "transport/KoSession.h"
#include "wire/IMV1FrameCutter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kocore::FrameBytes;
using kocore::IMV1Header;
using kocore::LinkHandshake;
using Bytes = std::vector<uint8_t>;

const std::string kSessionId = "0123456789abcdef0123456789abcdef0123";  // 36 characters

uint32_t wordAt(std::span<const uint8_t> p, std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[at + static_cast<std::size_t>(i)];
    return v;
}

void putWord(Bytes& out, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes frameOf(uint32_t ctFlag, const Bytes& payload, uint32_t version = IMV1Header::kVersion) {
    IMV1Header h;
    h.nVer = version;
    h.ctFlag = ctFlag;
    h.setLengths(static_cast<uint32_t>(payload.size()));
    Bytes frame(40);
    h.write(frame.data());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

LinkHandshake::S1Inputs sessionInputs() {
    LinkHandshake::S1Inputs in;
    in.fastLogin = true;
    in.sessionId = kSessionId;
    in.imversion = "7.3.0.1234";
    in.clientType = "26";
    in.platform = "linux";
    in.device = "desk-01";
    in.kickout = "false";
    return in;
}

TEST(LinkHandshakeTest, S1Layouts) {
    struct Case {
        const char* name;
        LinkHandshake::S1Inputs in;
        std::size_t size;
        uint8_t firstByte;
        uint32_t connectType;
    };
    LinkHandshake::S1Inputs plain;
    LinkHandshake::S1Inputs fastNoSession = sessionInputs();
    fastNoSession.sessionId.clear();
    LinkHandshake::S1Inputs kickout = sessionInputs();
    kickout.kickout = "true";
    LinkHandshake::S1Inputs noFast = sessionInputs();
    noFast.fastLogin = false;
    const Case cases[] = {
        {"no fast login", plain, 57, 3, 0},
        {"fast login without a stored session", fastNoSession, 57, 2, 0},
        {"fast login with a session, kickout false", sessionInputs(), 57 + 77 + 8, 2, 1},
        {"kickout true", kickout, 57 + 77 + 8, 2, 0},
        {"a stored session without fast login", noFast, 57, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameBytes frame = LinkHandshake::buildS1(c.in, {});
        ASSERT_EQ(frame.size, c.size);
        const IMV1Header h = IMV1Header::read(frame.data.get());
        EXPECT_EQ(h.ctFlag, 0u);
        EXPECT_EQ(h.nSrcDataLen, c.size - 40);
        EXPECT_EQ(h.nDestDataLen, c.size - 40);
        EXPECT_EQ(h.logId(), 0);
        const auto p = frame.bytes().subspan(40);
        EXPECT_EQ(p[0], c.firstByte);
        EXPECT_EQ(p[1], 2);
        EXPECT_EQ(wordAt(p, 9), c.connectType);
        EXPECT_EQ(wordAt(p, 13), c.size - 57);
    }
}

TEST(LinkHandshakeTest, S1SessionBlockFields) {
    LinkHandshake::S1Inputs in = sessionInputs();
    in.imversion = "0123456789abcdefXYZ";  // cut to 16, no terminator
    in.platform = "platform-too-long";     // cut to 10
    const FrameBytes frame = LinkHandshake::buildS1(in, {});
    const auto block = frame.bytes().subspan(57);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 16), "0123456789abcdef");
    EXPECT_EQ(block[16], 26);
    EXPECT_EQ(std::string(block.begin() + 17, block.begin() + 27), "platform-t");
    EXPECT_EQ(std::string(block.begin() + 27, block.begin() + 63), kSessionId);
    EXPECT_EQ(block[63], 0);
    EXPECT_EQ(block[64], 8);  // "desk-01" and its terminator
    for (std::size_t i = 65; i < 77; ++i) EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(std::string(block.begin() + 77, block.end()), std::string("desk-01") + '\0');
}

TEST(LinkHandshakeTest, LongDeviceTextIsCutSoItsLengthFitsOneByte) {
    struct Case {
        std::string device;
        std::size_t kept;
    };
    const Case cases[] = {
        {std::string(254, 'd'), 254},
        {std::string(255, 'd'), 254},
        {std::string(600, 'd'), 254},
        {std::string(253, 'd') + "\xC3\xA9", 253},  // a two-byte character astride byte 254
    };
    for (const Case& c : cases) {
        LinkHandshake::S1Inputs in = sessionInputs();
        in.device = c.device;
        const FrameBytes frame = LinkHandshake::buildS1(in, {});
        const auto block = frame.bytes().subspan(57);
        EXPECT_EQ(block[64], c.kept + 1);
        EXPECT_EQ(frame.size, 57 + 77 + c.kept + 1);
        EXPECT_EQ(wordAt(frame.bytes(), 12), 17 + 77 + c.kept + 1);
    }
}

// An S2 payload around `keyData`.
Bytes s2Payload(uint8_t first, uint8_t index, const Bytes& keyData, uint32_t keyLength, uint32_t fast = 0) {
    Bytes p(18, 0);
    p[0] = first;
    p[1] = index;
    putWord(p, 2, 1024);
    putWord(p, 6, fast);
    putWord(p, 14, keyLength);
    p.insert(p.end(), keyData.begin(), keyData.end());
    return p;
}

TEST(LinkHandshakeTest, MalformedS2IsRefused) {
    kotest::RsaHandshakeServer server;
    const Bytes key = server.makeS2KeyData(2);
    const auto n = static_cast<uint32_t>(key.size());
    struct Case {
        const char* name;
        Bytes frame;
        LinkHandshake::S2Outcome outcome;
    };
    Bytes shortFrame = frameOf(1, s2Payload(2, 2, key, n));
    shortFrame.resize(shortFrame.size() - 1);
    const Case cases[] = {
        {"sound", frameOf(1, s2Payload(2, 2, key, n)), LinkHandshake::S2Outcome::kSendS3},
        {"first byte 3", frameOf(1, s2Payload(3, 2, key, n)), LinkHandshake::S2Outcome::kFailed},
        {"signed by another root key", frameOf(1, s2Payload(2, 4, key, n)),
         LinkHandshake::S2Outcome::kFailed},
        {"key length past the payload", frameOf(1, s2Payload(2, 2, key, n + 1)),
         LinkHandshake::S2Outcome::kFailed},
        {"key length wrapping 32 bits", frameOf(1, s2Payload(2, 2, key, 0xFFFFFFF0u)),
         LinkHandshake::S2Outcome::kFailed},
        {"stage 3", frameOf(3, s2Payload(2, 2, key, n)), LinkHandshake::S2Outcome::kFailed},
        {"version 2", frameOf(1, s2Payload(2, 2, key, n), 0x20000), LinkHandshake::S2Outcome::kFailed},
        {"17 bytes", frameOf(1, Bytes(17, 2)), LinkHandshake::S2Outcome::kFailed},
        {"a byte short of its length", shortFrame, LinkHandshake::S2Outcome::kFailed},
        {"fast login without the encrypted bit", frameOf(1, s2Payload(2, 2, key, n, 1)),
         LinkHandshake::S2Outcome::kSendS3},
        {"fast login without a key to open it", frameOf(1 | 8, s2Payload(2, 2, key, n, 1)),
         LinkHandshake::S2Outcome::kSendS3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kocore::IMRSA rsa(server.publicKeys());
        LinkHandshake handshake(rsa);
        FrameBytes s3;
        EXPECT_EQ(handshake.handleS2Data(c.frame, &s3), c.outcome);
        if (c.outcome != LinkHandshake::S2Outcome::kSendS3) {
            EXPECT_TRUE(s3.empty());
            continue;
        }
        ASSERT_FALSE(s3.empty());
        const IMV1Header h = IMV1Header::read(s3.data.get());
        EXPECT_EQ(h.ctFlag, 2u);
        EXPECT_EQ(s3.size, 52 + wordAt(s3.bytes(), 48));
        EXPECT_EQ(server.openS3(s3.bytes().subspan(52)), rsa.clientPublicKeyDer());
    }
}

// A handshake brought to S4 by hand, for the S4 checks.
struct S4Fixture {
    kotest::RsaHandshakeServer server;
    kocore::IMRSA rsa{server.publicKeys()};
    LinkHandshake handshake{rsa};
    Bytes sessionKey = Bytes(16, 0x5A);

    S4Fixture() {
        FrameBytes s3;
        const Bytes key = server.makeS2KeyData(1);
        EXPECT_EQ(
            handshake.handleS2Data(frameOf(1, s2Payload(2, 1, key, static_cast<uint32_t>(key.size()))), &s3),
            LinkHandshake::S2Outcome::kSendS3);
        clientDer = server.openS3(s3.bytes().subspan(52));
        handshake.intervals() = {90, 0, 45, 45};
    }
    Bytes s4(uint32_t keepAlive, const std::string& settings, uint32_t keyLengthDelta = 0) const {
        const Bytes sealed = kotest::RsaHandshakeServer::sealFor(clientDer, sessionKey);
        Bytes p(32, 0);
        for (std::size_t i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i + 1);
        putWord(p, 16, keepAlive);
        putWord(p, 28, static_cast<uint32_t>(sealed.size()) + keyLengthDelta);
        p.insert(p.end(), sealed.begin(), sealed.end());
        p.insert(p.end(), settings.begin(), settings.end());
        Bytes frame = frameOf(3, p);
        putWord(frame, 32, 0x80000000u);  // a global base log id
        putWord(frame, 36, 0x10);
        return frame;
    }
    Bytes clientDer;
};

std::string heartbeat(int sign, int echo) {
    return "<heartbeat sign_interval=\"" + std::to_string(sign) + "\" echo_timeout=\"" +
           std::to_string(echo) + "\"/>";
}

TEST(LinkHandshakeTest, S4HeartbeatValuesAndSessionId) {
    struct Case {
        const char* name;
        uint32_t s4Interval;
        std::string settings;
        LinkHandshake::Intervals expected;
        uint8_t sessionLength;
    };
    const std::string id = "<sessionid value=\"" + kSessionId + "\"/>";
    const Case cases[] = {
        {"600 with sign 300 gives 270",
         600,
         "<ts_config>" + heartbeat(300, 30) + id + "</ts_config>",
         {270, 300, 10, 10},
         37},
        {"120 with sign 300 gives 120",
         120,
         "<ts_config>" + heartbeat(300, 30) + "</ts_config>",
         {120, 300, 10, 10},
         0},
        {"sign 60 bounds 120", 120, "<ts_config>" + heartbeat(60, 5) + "</ts_config>", {60, 60, 10, 10}, 0},
        {"no heartbeat element keeps the echo time-out",
         120,
         "<ts_config>" + id + "</ts_config>",
         {120, 0, 45, 45},
         37},
        {"a sign interval of 0 bounds nothing",
         200,
         "<ts_config><heartbeat/></ts_config>",
         {200, 0, 10, 10},
         0},
        {"a 35-character id clears the session",
         120,
         "<ts_config><sessionid value=\"" + kSessionId.substr(1) + "\"/></ts_config>",
         {120, 0, 45, 45},
         0},
        {"a document that does not parse", 120, "<ts_config><heartbeat", {120, 0, 45, 45}, 0},
        {"no settings at all", 120, "", {120, 0, 45, 45}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.ClearSession(); });
        S4Fixture f;
        ASSERT_TRUE(f.handshake.handleS4Data(f.s4(c.s4Interval, c.settings)));
        const auto& got = f.handshake.intervals();
        EXPECT_EQ(got.keepAlive, c.expected.keepAlive);
        EXPECT_EQ(got.sign, c.expected.sign);
        EXPECT_EQ(got.echoTimeout, c.expected.echoTimeout);
        EXPECT_EQ(got.defaultEchoTimeout, c.expected.defaultEchoTimeout);
        const auto ext = kocore::DataCenter::extension().get();
        EXPECT_EQ(ext.sessionidlength, c.sessionLength);
        EXPECT_EQ(ext.keep_alive, c.expected.keepAlive);
        EXPECT_EQ(ext.echo_time, c.expected.echoTimeout);
        EXPECT_TRUE(f.rsa.hasSessionKey());
        uint8_t seed[16];
        f.handshake.getKeySeed(seed);
        EXPECT_EQ(seed[15], 16);
        f.handshake.reset();
        f.handshake.getKeySeed(seed);
        EXPECT_EQ(seed[15], 0);
    }
}

TEST(LinkHandshakeTest, MalformedS4IsRefused) {
    S4Fixture f;
    Bytes wrongStage = f.s4(120, "");
    wrongStage[8] = 1;
    EXPECT_FALSE(f.handshake.handleS4Data(wrongStage));
    EXPECT_FALSE(f.handshake.handleS4Data(f.s4(120, "", 1)));  // key length one past the payload
    EXPECT_FALSE(f.handshake.handleS4Data(frameOf(3, Bytes(31, 0))));
    Bytes badKey = f.s4(120, "");
    badKey[40 + 40] ^= 0xFF;  // a sealed session key that no longer opens
    EXPECT_FALSE(f.handshake.handleS4Data(badKey));
    EXPECT_FALSE(f.rsa.hasSessionKey());
    EXPECT_TRUE(f.handshake.handleS4Data(f.s4(120, "")));
}

TEST(LinkHandshakeTest, PublicAccountLoginRequestAndResponses) {
    kotest::RsaHandshakeServer server;
    kocore::IMRSA rsa(server.publicKeys());
    LinkHandshake handshake(rsa);
    const std::string token = "pa-token-0123456789";
    const FrameBytes request = handshake.login_to_public_account(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(token.data()), token.size()), 77);
    ASSERT_FALSE(request.empty());
    const IMV1Header h = IMV1Header::read(request.data.get());
    EXPECT_EQ(h.ctFlag, 0x447u);
    EXPECT_EQ(h.logId(), 77);
    EXPECT_EQ(h.nDestDataLen, 128u + 32u);
    const Bytes rawKey = server.openPublicAccountKey(request.bytes().subspan(40, 128));
    ASSERT_EQ(rawKey.size(), 16u);
    const Bytes opened = kotest::RsaHandshakeServer::aesEcb(rawKey, request.bytes().subspan(168), false);
    EXPECT_EQ(std::string(opened.begin(), opened.begin() + static_cast<long>(token.size())), token);

    const Bytes serverKey = kotest::RsaHandshakeServer::aesEcb(rawKey, Bytes(16, 0x33), true);
    Bytes refused = frameOf(0x487, serverKey);
    putWord(refused, 12, 1);  // nSrcDataLen 1: refused whatever the payload
    EXPECT_EQ(handshake.receivePublicAccountLoginResponse(refused, 77),
              static_cast<int>(kocore::KOCORE_EVT_PUBLIC_LOGIN_FAILED));
    EXPECT_EQ(handshake.receivePublicAccountLoginResponse(frameOf(0x487, Bytes(32, 1)), 77),
              static_cast<int>(kocore::KOCORE_EVT_PUBLIC_LOGIN_FAILED));
    EXPECT_EQ(handshake.receivePublicAccountLoginResponse(frameOf(0x487, serverKey), 77),
              static_cast<int>(kocore::KOCORE_EVT_PUBLIC_LOGIN_OK));
    EXPECT_FALSE(rsa.checkKeyIsZero(kocore::IMRSA::AESKEY_SERVER));
}

// ---------------------------------------------------------------------------
// End to end: the racer connects to the loopback server and this client plays
// the socket link's part: S1 on connect, S2 and S4 from the read handler,
// then data frames.

class HandshakeClient final : public kocore::IKoSessionCallback, public kocore::IMV1FrameSink {
public:
    kotest::RecordLog<std::string> events;  // "connected", "fast", "closed", "data:<packet>", "pa:<code>"

    HandshakeClient(boost::asio::io_context& io, const kocore::IMRSAKeys& keys,
                    LinkHandshake::S1Inputs inputs)
        : m_io(io), m_rsa(keys), m_inputs(std::move(inputs)) {}

    // On the I/O thread. Every connect takes a new racer and keeps the key
    // holder, as the socket link does.
    void connect(int port) {
        if (m_session) shutdown();
        m_session = std::make_shared<kocore::KoSession>(m_io);
        m_state = 2;
        m_cutter.clear();
        m_session->clearALLips();
        m_session->addip("127.0.0.1", {port}, 0);
        m_session->init();
        m_session->setCallback(this);
        m_session->connecttoHost();
    }
    void setInputs(LinkHandshake::S1Inputs inputs) { m_inputs = std::move(inputs); }
    void shutdown() {
        m_session->setCallback(nullptr);
        m_session->disconnect();
        m_session->deInit();
    }
    bool send(const std::string& packet,
              kocore::_MessageDestinationType destination = kocore::MDT_IM_SERVER) {
        kocore::IMV1Frame::DataOptions options;
        options.destination = destination;
        FrameBytes frame;
        if (m_codec.encodeData(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()),
                options, m_cipher, &frame) != kocore::IMV1Frame::kEncoded)
            return false;
        const int size = static_cast<int>(frame.size);
        return m_session->sendData(std::move(frame.data), size, 30, 201);
    }
    void loginPublicAccount(const std::string& token) {
        FrameBytes frame = m_handshake.login_to_public_account(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(token.data()), token.size()), 0);
        const int size = static_cast<int>(frame.size);
        m_session->sendData(std::move(frame.data), size, 10, 0);
    }
    const LinkHandshake& handshake() const { return m_handshake; }

    void onConnect(std::string, int, int result) override {
        if (result != 0) close();
    }
    void onServerData(char* data, int size) override {
        m_cutter.append(data, size);
        while (m_state == 3 || m_state == 5) {
            const auto cut = m_cutter.peek();
            if (cut == kocore::IMV1FrameCutter::kBadHeader) return close();
            if (cut == kocore::IMV1FrameCutter::kNeedMore) return;
            if (!handshakeStep(m_cutter.front())) return close();
            m_cutter.popFront();
        }
        if (m_state == 7 && !m_codec.readFrames(m_cutter, m_cipher, *this)) close();
    }
    void onIPFailed(std::string) override {}
    S1Data onS1Data(std::string ip, int port) override {
        m_state = 3;
        FrameBytes s1 = LinkHandshake::buildS1(m_inputs, {ip, port});
        m_handshake.setPeer({std::move(ip), port});
        return {std::move(s1.data), static_cast<int>(s1.size)};
    }
    void onSocketClosed(int, const boost::system::error_code&) override { close(); }

    bool onFrameData(std::span<const uint8_t> data, bool, long long) override {
        events.add("data:" + std::string(data.begin(), data.end()));
        return true;
    }
    bool onKeepAliveEcho(long long) override { return true; }
    bool onPublicAccountLoginResponse(std::span<const uint8_t> frame, long long logId) override {
        events.add("pa:" + std::to_string(m_handshake.receivePublicAccountLoginResponse(frame, logId)));
        return true;
    }

private:
    bool handshakeStep(std::span<const uint8_t> frame) {
        if (m_state == 5) {
            if (!m_handshake.handleS4Data(frame)) return false;
            m_state = 7;
            events.add("connected");
            return true;
        }
        FrameBytes s3;
        switch (m_handshake.handleS2Data(frame, &s3)) {
            case LinkHandshake::S2Outcome::kFailed:
                return false;
            case LinkHandshake::S2Outcome::kFastLogin:
                m_state = 7;
                events.add("fast");
                return true;
            case LinkHandshake::S2Outcome::kSendS3:
                m_state = 5;
                const int size = static_cast<int>(s3.size);
                return m_session->sendS3Data(std::move(s3.data), size, 10, 0);
        }
        return false;
    }
    void close() {
        if (m_state == 0) return;
        m_state = 0;
        events.add("closed");
        m_session->setCallback(nullptr);
        m_session->disconnect();
    }

    boost::asio::io_context& m_io;
    std::shared_ptr<kocore::KoSession> m_session;
    kocore::IMRSA m_rsa;
    LinkHandshake m_handshake{m_rsa};
    kocore::IMRSAFrameCipher m_cipher{m_rsa};
    kocore::IMV1Frame m_codec;
    kocore::IMV1FrameCutter m_cutter;
    LinkHandshake::S1Inputs m_inputs;
    int m_state = 2;
};

class LinkHandshakeE2E : public ::testing::Test {
protected:
    LinkHandshakeE2E()
        : keys(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())), server(keys) {}
    void SetUp() override { ASSERT_NE(server.start(), 0); }
    void TearDown() override {
        for (auto& client : clients) io.run([&] { client->shutdown(); });
        io.run([&] { clients.clear(); });
        io.stop();
        server.stop();
    }

    // A client that trusts the keys of the deployment settings, as the app does.
    HandshakeClient& connect(LinkHandshake::S1Inputs inputs = {}) {
        clients.push_back(std::make_unique<HandshakeClient>(
            io.io(), kocore::IMRSAKeys::fromDeployment(ko::Deployment::instance()), std::move(inputs)));
        HandshakeClient& client = *clients.back();
        io.run([&] { client.connect(server.port()); });
        return client;
    }
    static std::optional<std::string> firstOf(HandshakeClient& client, const std::string& prefix) {
        return client.events.waitUntil([&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    kotest::RsaHandshakeServer keys;
    ko::imserver::ImServer server;
    kotest::IoThread io;
    std::vector<std::unique_ptr<HandshakeClient>> clients;
};

TEST_F(LinkHandshakeE2E, FullHandshakeThenPacketsBothWays) {
    server.setResponder("ping",
                        [](ko::imserver::ImServerConnection& connection, const ko::imserver::ReceivedFrame&) {
                            connection.sendPacket("pong 1.0 A 1\r\n\r\n");
                        });
    HandshakeClient& client = connect();
    ASSERT_EQ(client.events.waitFor(1), "connected");
    EXPECT_EQ(client.handshake().intervals().keepAlive, 120);
    EXPECT_EQ(kocore::DataCenter::extension().get().sessionidlength, 37);

    const std::string big = "big 1.0 R 2\r\n\r\n" + std::string(20000, 'z');
    EXPECT_TRUE(io.run([&] { return client.send("ping 1.0 R 1\r\n\r\n") && client.send(big); }));
    EXPECT_EQ(firstOf(client, "data:"), "data:pong 1.0 A 1\r\n\r\n");
    const auto bigFrame = server.frames.waitUntil([](const auto& f) { return f.commandWord() == "big"; });
    ASSERT_TRUE(bigFrame);
    EXPECT_EQ(bigFrame->packet, big);
    EXPECT_EQ(bigFrame->header.ctFlag, 0x1Fu);

    EXPECT_EQ(server.push("push 1.0 R 9\r\n\r\n"), 1);
    EXPECT_TRUE(
        client.events.waitUntil([](const std::string& e) { return e == "data:push 1.0 R 9\r\n\r\n"; }));
    const auto kinds = server.frames.all();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].kind, ko::imserver::ReceivedFrame::kS1);
    EXPECT_EQ(kinds[1].kind, ko::imserver::ReceivedFrame::kS3);
}

TEST_F(LinkHandshakeE2E, FastLoginWithTheStoredSessionThenTheSameKey) {
    HandshakeClient& first = connect();
    ASSERT_EQ(first.events.waitFor(1), "connected");
    const std::string firstId = kocore::DataCenter::extension().get().sessionIdText();
    ASSERT_EQ(firstId.size(), 36u);

    // The same link reconnects with its session id and the key of its last S4.
    LinkHandshake::S1Inputs inputs = sessionInputs();
    inputs.sessionId = firstId;
    io.run([&] {
        first.setInputs(inputs);
        first.connect(server.port());
    });
    ASSERT_EQ(first.events.waitFor(2), "fast");
    const auto s1 = server.frames.waitUntil(
        [](const auto& f) { return f.kind == ko::imserver::ReceivedFrame::kS1 && f.connection == 2; });
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->sessionId, firstId);
    const std::string newId = kocore::DataCenter::extension().get().sessionIdText();
    EXPECT_EQ(newId.size(), 36u);
    EXPECT_NE(newId, firstId);
    EXPECT_FALSE(server.fastLoginKey(newId).empty());

    server.setResponder("ping", [](ko::imserver::ImServerConnection& connection,
                                   const ko::imserver::ReceivedFrame&) { connection.sendPacket("pong"); });
    EXPECT_TRUE(io.run([&] { return first.send("ping"); }));
    EXPECT_EQ(firstOf(first, "data:"), "data:pong");

    // A link with another key holder cannot open the fast answer and falls
    // back to the whole exchange, but a fast answer carries no server key.
    inputs.sessionId = newId;
    HandshakeClient& other = connect(inputs);
    EXPECT_EQ(other.events.waitFor(1), "closed");
}

TEST_F(LinkHandshakeE2E, ScriptedRefusalsCloseTheLink) {
    struct Case {
        const char* name;
        ko::imserver::HandshakeScript script;
    };
    ko::imserver::HandshakeScript badFirstByte;
    badFirstByte.s2.firstByte = 3;
    ko::imserver::HandshakeScript badIndex;
    badIndex.s2.keyIndex = 2;
    badIndex.s2.signIndex = 5;
    ko::imserver::HandshakeScript dropAtS4;
    dropAtS4.s4.action = ko::imserver::StepAction::kClose;
    for (const Case& c : {Case{"bad first byte", badFirstByte}, Case{"bad index", badIndex},
                          Case{"dropped before S4", dropAtS4}}) {
        SCOPED_TRACE(c.name);
        server.setScript(c.script);
        HandshakeClient& client = connect();
        EXPECT_EQ(client.events.waitFor(1), "closed");
    }
}

TEST_F(LinkHandshakeE2E, S4WithoutHeartbeatAndWithA35CharacterId) {
    ko::imserver::HandshakeScript script;
    script.s4.withHeartbeat = false;
    script.s4.keepAlive = 600;
    script.s4.sessionId = kSessionId.substr(1);
    server.setScript(script);
    kocore::DataCenter::extension().update(
        [](kocore::LoginAckExtension& ext) { return ext.setSessionId(kSessionId); });
    HandshakeClient& client = connect();
    ASSERT_EQ(client.events.waitFor(1), "connected");
    EXPECT_EQ(client.handshake().intervals().keepAlive, 270);
    EXPECT_EQ(client.handshake().intervals().echoTimeout, 0);  // untouched without a heartbeat element
    EXPECT_EQ(kocore::DataCenter::extension().get().sessionidlength, 0);
}

TEST_F(LinkHandshakeE2E, PublicAccountLoginThenItsDataFrames) {
    server.setResponder("pa",
                        [](ko::imserver::ImServerConnection& connection, const ko::imserver::ReceivedFrame&) {
                            kocore::IMV1Frame::DataOptions options;
                            options.destination = kocore::MDT_PUBLIC_ACCOUNT;
                            connection.sendPacket("pa-answer", options);
                        });
    HandshakeClient& client = connect();
    ASSERT_EQ(client.events.waitFor(1), "connected");
    io.run([&] { client.loginPublicAccount("token-xyz"); });
    EXPECT_EQ(firstOf(client, "pa:"), "pa:1000006");
    const auto login = server.frames.waitUntil(
        [](const auto& f) { return f.kind == ko::imserver::ReceivedFrame::kPublicAccountLogin; });
    ASSERT_TRUE(login);
    EXPECT_EQ(login->packet, "token-xyz");

    EXPECT_TRUE(io.run([&] { return client.send("pa 1.0 R 1\r\n\r\n", kocore::MDT_PUBLIC_ACCOUNT); }));
    EXPECT_EQ(firstOf(client, "data:"), "data:pa-answer");
}

TEST_F(LinkHandshakeE2E, RefusedPublicAccountLogin) {
    ko::imserver::HandshakeScript script;
    script.acceptPublicAccountLogin = false;
    server.setScript(script);
    HandshakeClient& client = connect();
    ASSERT_EQ(client.events.waitFor(1), "connected");
    io.run([&] { client.loginPublicAccount("token-xyz"); });
    EXPECT_EQ(firstOf(client, "pa:"), "pa:1000007");
}

}  // namespace
