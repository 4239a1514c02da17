// The send path's conversion entry end to end: a text packet goes in, either a
// tracked buffer with the serialized envelope comes out or the packet stays on
// text with one log line. Covers key formation, the disable list, the check
// flag rule, the size limit at its exact boundary, the body handed to the
// handler, refusal of incomplete envelopes, and what the log lines may hold.
#include "IMProtocol/convert/PacketConvert.h"

#include "core/CoreLogCapture.h"
#include "core/Xmpp2PbTestHandlers.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using kotest::lastXmpp2PbCall;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The outcome of one conversion; owns the output buffer.
struct Converted {
    bool ok = false;
    unsigned char* out = reinterpret_cast<unsigned char*>(&sentinel);
    int outLen = -1;
    static inline int sentinel = 0;

    bool outUntouchedOrNull() const {
        return out == nullptr || out == reinterpret_cast<unsigned char*>(&sentinel);
    }
    std::string bytes() const {
        return ok ? std::string(reinterpret_cast<const char*>(out), outLen) : std::string();
    }
    ~Converted() {
        if (ok) RecordFreeFunction(out);
    }
};

// The packet as the send path hands it over: followed by one NUL byte that
// its length does not count.
void convert(const std::string& packet, Converted& result) {
    std::string buffer = packet;
    buffer.push_back('\0');
    result.ok = ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(buffer.data()),
                               static_cast<int>(packet.size()), &result.out, result.outLen);
}

ZTIMProtocol parsed(const Converted& c) {
    ZTIMProtocol envelope;
    EXPECT_TRUE(envelope.ParseFromString(c.bytes()));
    return envelope;
}

void loadConfig(const std::string& debug) {
    ASSERT_TRUE(KoCoreConfig::instance()->load(R"({"debug": )" + debug + "}"));
}

const std::string kCancelBody = "<cancel type=\"1\" chat_id=\"22\"/>";

std::string cancelPacket(const std::string& command = "msg", const std::string& extra = "",
                         const std::string& body = kCancelBody) {
    return command + " 1.0 R 9\r\nmethod:test_cancel\r\n" + extra +
           "content-length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class PacketConvertTest : public ::testing::Test {
protected:
    // The configuration is process-wide: every test starts from the defaults.
    void SetUp() override {
        lastXmpp2PbCall() = {};
        loadConfig("{}");
    }

    kotest::CoreLogCapture m_log;
    Xmpp2PbHandlerRegistration m_cancel{"msg_test_cancel_r", kotest::xmpp2pb_test_cancel_R};
    Xmpp2PbHandlerRegistration m_userCancel{"user_test_cancel_r", kotest::xmpp2pb_test_cancel_R};
    Xmpp2PbHandlerRegistration m_topic{"topic_test_delete_r", kotest::xmpp2pb_test_topic_R};
    Xmpp2PbHandlerRegistration m_size{"msg_test_size_r", kotest::xmpp2pb_test_size_R};
    Xmpp2PbHandlerRegistration m_fail{"msg_test_fail_r", kotest::xmpp2pb_test_fail_R};
};

TEST_F(PacketConvertTest, ConvertsIntoATrackedBufferOfExactlyTheEnvelopeSize) {
    enable_memory_record = true;
    {
        Converted c;
        convert(cancelPacket("msg", "retry:1\r\n"), c);
        ASSERT_TRUE(c.ok);
        const ZTIMProtocol envelope = parsed(c);
        EXPECT_EQ(static_cast<int>(envelope.ByteSizeLong()), c.outLen);
        EXPECT_EQ(envelope.family_type(), ZTIMProtocol::MSG);
        EXPECT_EQ(envelope.seq_id(), 9u);
        EXPECT_EQ(envelope.retry(), "1");
        EXPECT_EQ(envelope.family_msg().msg_cancel_req().msg_cancel(0).chat_id(), 22u);
        EXPECT_TRUE(lastXmpp2PbCall().check);  // "msg" always converts under the check flag

        const std::vector<MemoryRecord> records = MemoryRecordSnapshot();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].address, c.out);
        EXPECT_EQ(records[0].size, c.outLen);
        EXPECT_THAT(records[0].file, HasSubstr("PacketConvert.cpp"));
    }
    EXPECT_TRUE(MemoryRecordSnapshot().empty());
    enable_memory_record = false;
}

TEST_F(PacketConvertTest, KeyIsLowerCasedForLookupAndTheWordMsgSetsTheCheckFlagInAnyCase) {
    struct Case {
        const char* label;
        const char* checkxml2pb;
        std::string command;
        bool check;
    };
    const std::vector<Case> cases = {
        {"msg", "0", "msg", true},
        {"capitalised command finds the handler and is checked", "0", "MSG", true},
        {"mixed case", "0", "Msg", true},
        {"switch sets the flag for everyone", "1", "MSG", true},
        {"switch on, msg", "1", "msg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        loadConfig(std::string(R"({"checkxml2pb": )") + c.checkxml2pb + "}");
        lastXmpp2PbCall() = {};
        Converted result;
        convert(cancelPacket(c.command), result);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(lastXmpp2PbCall().calls, 1);
        EXPECT_EQ(lastXmpp2PbCall().command, c.command);
        EXPECT_EQ(lastXmpp2PbCall().check, c.check);
    }
}

TEST_F(PacketConvertTest, UnknownParameterFailsMsgPacketsButNotOthersWithTheSwitchOff) {
    Converted msg;
    convert(cancelPacket("msg", "unknown:1\r\n"), msg);
    EXPECT_FALSE(msg.ok);
    EXPECT_TRUE(msg.outUntouchedOrNull());

    Converted user;
    convert(cancelPacket("user", "unknown:1\r\n"), user);
    EXPECT_TRUE(user.ok);
}

TEST_F(PacketConvertTest, PacketWithoutMethodFormsAKeyWithAnEmptyMethodPart) {
    Converted c;
    convert("msg 1.0 R 1\r\ncontent-length:0\r\n\r\n", c);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.outUntouchedOrNull());
    EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 123: no support: msg "));

    // The key is "msg__r": a handler under that key takes the packet.
    Xmpp2PbHandlerRegistration bare("msg__r", kotest::xmpp2pb_test_topic_R);
    Converted again;
    convert("msg 1.0 R 1\r\nuid:1\r\ntopic_id:2\r\n\r\n", again);
    EXPECT_TRUE(again.ok);
    Converted ack;
    convert("msg 1.0 A 1\r\n\r\n", ack);
    EXPECT_FALSE(ack.ok);  // "msg__a" has no handler
}

TEST_F(PacketConvertTest, DisableListMatchesLowerCaseEntriesOnly) {
    struct Case {
        const char* label;
        const char* list;
        std::string command;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"listed key stays on text", R"(["msg_test_cancel_r"])", "msg", false},
        {"listed key, capitalised command", R"(["msg_test_cancel_r"])", "MSG", false},
        {"upper-case entry never matches", R"(["MSG_TEST_CANCEL_R"])", "MSG", true},
        {"other key listed", R"(["msg_msg_request_r"])", "msg", true},
        {"empty list", "[]", "msg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        loadConfig(std::string(R"({"disable_pb_list": )") + c.list + "}");
        m_log.clear();
        Converted result;
        convert(cancelPacket(c.command), result);
        EXPECT_EQ(result.ok, c.converted);
        if (!c.converted) {
            EXPECT_THAT(m_log.lines(),
                        Contains("(kocore)convert disabled: msg_test_cancel_r, use xml transport. "));
        }
    }
}

TEST_F(PacketConvertTest, EnvelopeOfExactlyTheLimitConvertsOneByteMoreStaysText) {
    const std::string packet = "msg 1.0 R 1\r\nmethod:test_size\r\n\r\n";
    // Find the version length that makes the envelope exactly the limit.
    std::size_t bytes = 131072 - 16;
    for (;; ++bytes) {
        ZTIMProtocol probe;
        probe.set_family_type(ZTIMProtocol::MSG);
        probe.set_seq_id(1);
        probe.set_version(std::string(bytes, 'v'));
        probe.mutable_family_msg()->set_method_type(FamilyMsg::MSG_READ_ACK_REQ);
        if (probe.ByteSizeLong() >= 131072) {
            ASSERT_EQ(probe.ByteSizeLong(), 131072u);
            break;
        }
    }
    kotest::testVersionBytes() = bytes;
    Converted atLimit;
    convert(packet, atLimit);
    EXPECT_TRUE(atLimit.ok);
    EXPECT_EQ(atLimit.outLen, 131072);

    kotest::testVersionBytes() = bytes + 1;
    Converted over;
    convert(packet, over);
    EXPECT_FALSE(over.ok);
    EXPECT_TRUE(over.outUntouchedOrNull());
    EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 152: too large"));
}

TEST_F(PacketConvertTest, HandlerGetsTheBodyAfterTheHeaderOrNullWhenThereIsNone) {
    struct Case {
        const char* label;
        std::string packet;
        int bodyLen;
    };
    const std::vector<Case> cases = {
        {"header only", "msg 1.0 R 1\r\nmethod:test_cancel\r\n\r\n", 0},
        {"no empty line", "msg 1.0 R 1\r\nmethod:test_cancel\r\n", 0},
        {"body", "msg 1.0 R 1\r\nmethod:test_cancel\r\n\r\n" + kCancelBody,
         static_cast<int>(kCancelBody.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lastXmpp2PbCall() = {};
        Converted result;
        convert(c.packet, result);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(lastXmpp2PbCall().bodyLen, c.bodyLen);
        EXPECT_EQ(lastXmpp2PbCall().body == nullptr, c.bodyLen == 0);
    }
}

TEST_F(PacketConvertTest, BodyEndsAtANulByte) {
    const std::string body = kCancelBody + std::string(1, '\0') + "<junk odd=\"1\"";
    Converted c;
    convert(cancelPacket("msg", "", body), c);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(parsed(c).family_msg().msg_cancel_req().msg_cancel_size(), 1);
}

TEST_F(PacketConvertTest, HandlerFailureLogsKeyAndLengthButNeverThePacket) {
    const std::string packet =
        "msg 1.0 R 1\r\nmethod:test_fail\r\ntoken:SECRET-TOKEN\r\n\r\n<text c=\"private words\"/>";
    Converted c;
    convert(packet, c);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.outUntouchedOrNull());
    const std::string expected = "(kocore) convert: 145: transfer error: ret=-5, msg_test_fail_r, " +
                                 std::to_string(packet.size()) + " bytes";
    EXPECT_THAT(m_log.lines(), Contains(expected));
    for (const std::string& line : m_log.lines()) {
        EXPECT_THAT(line, Not(HasSubstr("SECRET-TOKEN")));
        EXPECT_THAT(line, Not(HasSubstr("private words")));
    }
}

TEST_F(PacketConvertTest, IncompleteEnvelopeStaysOnTextWithoutEndingTheProcess) {
    enable_memory_record = true;
    Converted c;
    convert("topic 1.0 R 1\r\nmethod:test_delete\r\ntopic_id:5\r\n\r\n", c);
    EXPECT_FALSE(c.ok);
    EXPECT_TRUE(c.outUntouchedOrNull());
    EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 171: serialize error"));
    EXPECT_TRUE(MemoryRecordSnapshot().empty());
    enable_memory_record = false;

    Converted complete;
    convert("topic 1.0 R 1\r\nmethod:test_delete\r\nuid:3\r\ntopic_id:5\r\n\r\n", complete);
    EXPECT_TRUE(complete.ok);
}

TEST_F(PacketConvertTest, UnparsableHeaderStaysOnText) {
    for (const std::string& packet :
         {std::string("msg 1.0 Q 1\r\n\r\n"), std::string("msg\r\n"), std::string()}) {
        m_log.clear();
        Converted c;
        convert(packet, c);
        EXPECT_FALSE(c.ok);
        EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 94 parse xml fail."));
    }
}

TEST_F(PacketConvertTest, DebugSwitchLogsTheEnvelopeTextForm) {
    Converted quiet;
    convert(cancelPacket(), quiet);
    for (const std::string& line : m_log.lines()) EXPECT_THAT(line, Not(HasSubstr("send pb debug string")));

    loadConfig(R"({"printsendpbstring": 1})");
    Converted c;
    convert(cancelPacket(), c);
    ASSERT_TRUE(c.ok);
    bool found = false;
    for (const std::string& line : m_log.lines()) {
        if (line.rfind("send pb debug string:\n", 0) == 0) {
            found = true;
            EXPECT_THAT(line, HasSubstr("family_type: MSG"));
            EXPECT_THAT(line, HasSubstr("chat_id: 22"));
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kocore
