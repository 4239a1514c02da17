// The receive path's conversion entry end to end: serialized envelope bytes go
// in, either the whole text packet comes out or the data is dropped with one
// log line. Covers the exact text (header lines, one empty line, body), the
// handler's starting state, every refusal with its log line and an untouched
// output, the debug switch, what log lines may hold, and a round trip through
// both entries.
#include "IMProtocol/convert/PacketConvert.h"

#include "core/CoreLogCapture.h"
#include "core/Pb2XmppTestHandlers.h"
#include "core/PbTestSupport.h"
#include "core/Xmpp2PbTestHandlers.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using kotest::lastPb2XmppCall;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kUntouched = "previous packet";

struct Received {
    bool ok = false;
    std::string text = kUntouched;
};

Received receive(const std::string& bytes) {
    Received r;
    r.ok = ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()), r.text);
    return r;
}

std::string serialized(const ZTIMProtocol& envelope) {
    return envelope.SerializePartialAsString();
}

ZTIMProtocol cancelNotify() {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_seq_id(7);
    envelope.set_version("2.1");
    envelope.set_retry_id("");
    envelope.set_retry("1");
    FamilyMsg* family = envelope.mutable_family_msg();
    family->set_method_type(FamilyMsg::MSG_CANCEL_NOTIFY);
    auto* notify = family->mutable_msg_cancel_notify();
    notify->mutable_header()->set_from(501);
    auto* first = notify->add_msg_cancel();
    first->set_type(1);
    first->set_chat_id(22);
    auto* second = notify->add_msg_cancel();
    second->set_s_msgid2(18446744073709551615ull);
    return envelope;
}

class PacketConvertPb2XmppTest : public ::testing::Test {
protected:
    void SetUp() override {
        lastPb2XmppCall() = {};
        loadDebug("{}");
    }
    static void loadDebug(const std::string& debug) {
        ASSERT_TRUE(KoCoreConfig::instance()->load(R"({"debug": )" + debug + "}"));
    }

    kotest::CoreLogCapture m_log;
    Pb2XmppHandlerRegistration m_request{ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_REQ,
                                         kotest::pb2xmpp_test_cancel_R};
    Pb2XmppHandlerRegistration m_ack{ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_ACK,
                                     kotest::pb2xmpp_test_cancel_A};
    Pb2XmppHandlerRegistration m_notify{ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_NOTIFY,
                                        kotest::pb2xmpp_test_cancel_N};
    Pb2XmppHandlerRegistration m_fail{ZTIMProtocol::MSG, FamilyMsg::MSG_READ_ACK_ACK,
                                      kotest::pb2xmpp_test_fail};
};

TEST_F(PacketConvertPb2XmppTest, ConvertsIntoHeaderLinesOneEmptyLineAndTheBody) {
    const Received r = receive(serialized(cancelNotify()));
    ASSERT_TRUE(r.ok);
    const std::string body =
        "<cancel type=\"1\" chat_id=\"22\" />\n"
        "<cancel s_msgid2=\"18446744073709551615\" />\n";
    const std::string header = "msg 2.1 N 7\r\ncontent-length:" + std::to_string(body.size()) +
                               "\r\ncontent-type:text\r\nfrom:501\r\nmethod:msg_cancel_notify\r\n"
                               "retry:1\r\nretry_id:\r\n";
    EXPECT_EQ(r.text, header + "\r\n" + body);
    EXPECT_EQ(lastPb2XmppCall().calls, 1);
    EXPECT_TRUE(lastPb2XmppCall().startedEmpty);
}

TEST_F(PacketConvertPb2XmppTest, PacketWithoutBodyEndsWithTheEmptyLine) {
    struct Case {
        const char* label;
        ZTIMProtocol envelope;
        std::string text;
    };
    ZTIMProtocol bare;
    bare.set_family_type(ZTIMProtocol::MSG);
    bare.mutable_family_msg()->set_method_type(FamilyMsg::MSG_CANCEL_ACK);
    ZTIMProtocol coded = bare;
    coded.set_seq_id(4294967295u);
    coded.set_version("1.0");
    coded.mutable_family_msg()->mutable_msg_cancel_ack()->mutable_header()->set_code(200);
    ZTIMProtocol emptyList = cancelNotify();
    emptyList.mutable_family_msg()->mutable_msg_cancel_notify()->clear_msg_cancel();
    const std::vector<Case> cases = {
        {"no sequence or version: empty version between two blanks", bare,
         "msg  A 0\r\nmethod:msg_cancel\r\n\r\n"},
        {"parameters only", coded, "msg 1.0 A 4294967295\r\ncode:200\r\nmethod:msg_cancel\r\n\r\n"},
        {"empty document: no content parameters", emptyList,
         "msg 2.1 N 7\r\nfrom:501\r\nmethod:msg_cancel_notify\r\nretry:1\r\nretry_id:\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Received r = receive(serialized(c.envelope));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST_F(PacketConvertPb2XmppTest, BytesThatAreNoCompleteEnvelopeAreDropped) {
    ZTIMProtocol incomplete;  // the topic member deletion's header lacks its required uid
    incomplete.set_family_type(ZTIMProtocol::TOPIC);
    incomplete.mutable_family_topic()->set_method_type(FamilyTopic::DELETE_MEMBER_REQ);
    incomplete.mutable_family_topic()->mutable_delete_member_req()->mutable_header()->set_topic_id(5);
    const std::string valid = serialized(cancelNotify());
    struct Case {
        const char* label;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"not protocol buffers", "msg 1.0 N 1\r\n\r\n"},
        {"varint runs off the end", kotest::fromHex("10 FF FF")},
        {"truncated envelope", valid.substr(0, valid.size() - 3)},
        {"end-group tag without a group", kotest::fromHex("0C")},
        {"required field missing", serialized(incomplete)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m_log.clear();
        const Received r = receive(c.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, kUntouched);
        EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 31: parse pb fail"));
        EXPECT_EQ(lastPb2XmppCall().calls, 0);
    }
}

TEST_F(PacketConvertPb2XmppTest, NullOrNegativeInputIsRefusedWithoutReading) {
    std::string text = kUntouched;
    EXPECT_FALSE(ConvertPB2XMPP(nullptr, 16, text));
    const unsigned char byte = 0x08;
    EXPECT_FALSE(ConvertPB2XMPP(&byte, -1, text));
    EXPECT_EQ(text, kUntouched);
    EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 31: parse pb fail"));

    // No bytes at all are an envelope without a family: no handler.
    m_log.clear();
    EXPECT_FALSE(ConvertPB2XMPP(nullptr, 0, text));
    EXPECT_THAT(m_log.lines(),
                Contains("(kocore)convert: 46: no support: family_type=0, method_type=-1, 0 bytes"));
}

TEST_F(PacketConvertPb2XmppTest, EnvelopeWithoutHandlerIsDroppedAndLoggedWithoutItsContent) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_version("private words");
    envelope.set_retry_id("token:SECRET-TOKEN");
    envelope.mutable_family_msg();  // no method type: method 0, which no row holds

    const std::string bytes = serialized(envelope);
    const Received r = receive(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, kUntouched);
    EXPECT_THAT(m_log.lines(), Contains("(kocore)convert: 46: no support: family_type=9, method_type=0, " +
                                        std::to_string(bytes.size()) + " bytes"));
    for (const std::string& line : m_log.lines()) {
        EXPECT_THAT(line, Not(HasSubstr("SECRET-TOKEN")));
        EXPECT_THAT(line, Not(HasSubstr("private words")));
    }
}

TEST_F(PacketConvertPb2XmppTest, RowNotBuiltYetDropsItsPacketsWithALogLine) {
    const Pb2XmppRow* row =
        find_pb2xmpp_row(pb2xmpp_handler_key(ZTIMProtocol::MSG, FamilyMsg::MSG_REQUEST_ACK));
    ASSERT_NE(row, nullptr);
    if (row->handler != pb2xmpp_not_implemented) GTEST_SKIP() << "the row is built";
    const std::string bytes = kotest::fromHex("08 09 62 02 08 06");
    const Received r = receive(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, kUntouched);
    EXPECT_THAT(m_log.lines(),
                Contains("(kocore)convert: 58: convert fail, ret=-8, family_type=9, method_type=6"));
}

TEST_F(PacketConvertPb2XmppTest, HandlerFailureDropsWhatItHalfWrote) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_READ_ACK_ACK);
    const Received r = receive(serialized(envelope));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, kUntouched);
    EXPECT_EQ(lastPb2XmppCall().calls, 1);
    EXPECT_THAT(m_log.lines(),
                Contains("(kocore)convert: 58: convert fail, ret=-6, family_type=9, method_type=2"));
    for (const std::string& line : m_log.lines()) EXPECT_THAT(line, Not(HasSubstr("half written")));
}

TEST_F(PacketConvertPb2XmppTest, DebugSwitchLogsTheEnvelopeWithSecretFieldsMasked) {
    ZTIMProtocol envelope = cancelNotify();
    envelope.set_retry_id("token: SECRET-TOKEN");
    const std::string bytes = serialized(envelope);
    ASSERT_TRUE(receive(bytes).ok);
    for (const std::string& line : m_log.lines()) EXPECT_THAT(line, Not(HasSubstr("receive pb")));

    loadDebug(R"({"printreceivedpbstring": 1})");
    m_log.clear();
    ASSERT_TRUE(receive(bytes).ok);
    const std::vector<std::string> lines = m_log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("(kocore) 38: receive pb: \n"));
    EXPECT_THAT(lines[0], HasSubstr("family_type: MSG"));
    EXPECT_THAT(lines[0], HasSubstr("chat_id: 22"));
    EXPECT_THAT(lines[0], Not(HasSubstr("SECRET-TOKEN")));
}

TEST_F(PacketConvertPb2XmppTest, SendDebugSwitchMasksSecretFieldsToo) {
    Xmpp2PbHandlerRegistration out{"msg_test_cancel_r", kotest::xmpp2pb_test_cancel_R};
    loadDebug(R"({"printsendpbstring": 1})");
    const std::string packet = "msg 1.0 R 9\r\nmethod:test_cancel\r\nretry_id:token: SECRET-TOKEN\r\n\r\n";
    unsigned char* wire = nullptr;
    int wireLen = 0;
    ASSERT_TRUE(ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(packet.c_str()),
                               static_cast<int>(packet.size()), &wire, wireLen));
    RecordFreeFunction(wire);
    ASSERT_THAT(m_log.lines(), Contains(StartsWith("send pb debug string:\n")));
    for (const std::string& line : m_log.lines()) EXPECT_THAT(line, Not(HasSubstr("SECRET-TOKEN")));
}

TEST_F(PacketConvertPb2XmppTest, PacketSurvivesTheRoundTripThroughBothEntries) {
    Xmpp2PbHandlerRegistration out{"msg_test_cancel_r", kotest::xmpp2pb_test_cancel_R};
    const std::string body =
        "<cancel type=\"1\" chat_id=\"22\" s_msgid2=\"3\" />\n<cancel s_basemsgid=\"9\" />\n";
    const std::string packet = "msg 1.0 R 9\r\ncontent-length:" + std::to_string(body.size()) +
                               "\r\ncontent-type:text\r\nmethod:test_cancel\r\nplatform:linux\r\nretry:2\r\n"
                               "retry_id:abc\r\n\r\n" +
                               body;
    std::string sent = packet;
    sent.push_back('\0');  // as the send path hands it over
    unsigned char* wire = nullptr;
    int wireLen = 0;
    ASSERT_TRUE(ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(sent.data()),
                               static_cast<int>(packet.size()), &wire, wireLen));
    std::string text;
    const bool ok = ConvertPB2XMPP(wire, wireLen, text);
    RecordFreeFunction(wire);
    ASSERT_TRUE(ok);
    EXPECT_EQ(text, packet);
}

}  // namespace
}  // namespace kocore
