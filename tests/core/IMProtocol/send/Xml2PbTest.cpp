// The nested entry and the nested bytes built on it: result codes, the body
// length taken from "content-length" and cut to the packet, the white space
// skipped before the body, and the flag byte that tells envelope from text.
#include "IMProtocol/send/Xml2Pb.h"

#include "core/PbTestSupport.h"
#include "core/Xmpp2PbTestHandlers.h"
#include "support/GuardedBuffer.h"
#include "util/Base64Code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

using kotest::lastXmpp2PbCall;

class Xml2PbTest : public ::testing::Test {
protected:
    Xmpp2PbHandlerRegistration m_cancel{"msg_test_cancel_r", kotest::xmpp2pb_test_cancel_R};
    Xmpp2PbHandlerRegistration m_topic{"topic_test_delete_r", kotest::xmpp2pb_test_topic_R};
    Xmpp2PbHandlerRegistration m_fail{"msg_test_fail_r", kotest::xmpp2pb_test_fail_R};
};

const std::string kCancelBody = "<cancel type=\"1\" chat_id=\"22\" s_msgid2=\"333\" s_basemsgid=\"4444\"/>";

std::string cancelPacket(const std::string& extraHeader = "", const std::string& body = kCancelBody) {
    return "msg 1.0 R 17\r\nmethod:test_cancel\r\nplatform:linux\r\n" + extraHeader +
           "content-length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Runs on a copy that ends at a guard page: nothing may read past the packet.
int runXml2pb(const std::string& packet, bool check, std::string* out = nullptr) {
    std::string local = "stale";
    std::string& bytes = out ? *out : local;
    const kotest::GuardedBuffer guarded(packet);
    return xml2pb(guarded.chars(), static_cast<int>(guarded.size()), bytes, check);
}

TEST_F(Xml2PbTest, ConvertsAWholePacketIntoEnvelopeBytes) {
    std::string out = "stale bytes";
    ASSERT_EQ(runXml2pb(cancelPacket("retry_id:abc\r\n"), true, &out), 0);
    ZTIMProtocol envelope;
    ASSERT_TRUE(envelope.ParseFromString(out));
    EXPECT_EQ(envelope.family_type(), ZTIMProtocol::MSG);
    EXPECT_EQ(envelope.seq_id(), 17u);
    EXPECT_EQ(envelope.version(), "1.0");
    EXPECT_EQ(envelope.retry_id(), "abc");
    const auto& req = envelope.family_msg().msg_cancel_req();
    EXPECT_EQ(req.header().platform(), "linux");
    ASSERT_EQ(req.msg_cancel_size(), 1);
    EXPECT_EQ(req.msg_cancel(0).chat_id(), 22u);
    EXPECT_EQ(req.msg_cancel(0).s_basemsgid(), 4444u);
}

TEST_F(Xml2PbTest, ResultCodes) {
    struct Case {
        const char* label;
        std::string packet;
        bool check;
        int rc;
    };
    const std::vector<Case> cases = {
        {"header does not parse", "msg 1.0 X 1\r\n\r\n", true, -1},
        {"empty packet", "", true, -1},
        {"no handler for the key", "msg 1.0 R 1\r\nmethod:none\r\n\r\n", true, -2},
        {"no method: key msg__r", "msg 1.0 R 1\r\n\r\n", true, -2},
        {"unknown parameter under the check flag", cancelPacket("secret:1\r\n"), true, -3},
        {"unknown parameter without the check flag", cancelPacket("secret:1\r\n"), false, 0},
        {"unread attribute: handler -5 becomes -3", cancelPacket("", "<cancel odd=\"1\"/>"), true, -3},
        {"malformed body: handler -7 becomes -3", cancelPacket("", "<cancel"), false, -3},
        {"handler failure passes as -3", "msg 1.0 R 1\r\nmethod:test_fail\r\n\r\n", false, -3},
        {"negative content-length gives -1",
         "msg 1.0 R 1\r\nmethod:test_cancel\r\ncontent-length:-4\r\n\r\n<cancel/>", true, -1},
        {"negative content-length, nothing after the header",
         "msg 1.0 R 1\r\nmethod:test_cancel\r\ncontent-length:-4\r\n\r\n", true, -1},
        {"incomplete envelope does not serialize",
         "topic 1.0 R 1\r\nmethod:test_delete\r\ntopic_id:5\r\n\r\n", true, -5},
        {"complete topic envelope", "topic 1.0 R 1\r\nmethod:test_delete\r\nuid:1\r\ntopic_id:5\r\n\r\n",
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(runXml2pb(c.packet, c.check), c.rc);
    }
}

TEST_F(Xml2PbTest, OutputIsLeftAloneOnFailure) {
    std::string out = "kept";
    EXPECT_EQ(runXml2pb("topic 1.0 R 1\r\nmethod:test_delete\r\n\r\n", true, &out), -5);
    EXPECT_EQ(out, "kept");
}

TEST_F(Xml2PbTest, BodyLengthComesFromContentLengthCutToThePacket) {
    struct Case {
        const char* label;
        std::string packet;
        int bodyLen;
        std::string bodyStart;  // empty: the handler gets no body
    };
    const std::string head = "msg 1.0 R 1\r\nmethod:test_cancel\r\n";
    const std::vector<Case> cases = {
        {"absent: no body is read", head + "\r\n" + kCancelBody, 0, ""},
        {"no digits: no body", head + "content-length:abc\r\n\r\n" + kCancelBody, 0, ""},
        {"exact", head + "content-length:" + std::to_string(kCancelBody.size()) + "\r\n\r\n" + kCancelBody,
         static_cast<int>(kCancelBody.size()), "<cancel"},
        {"larger than what follows: cut", head + "content-length:100000\r\n\r\n" + kCancelBody,
         static_cast<int>(kCancelBody.size()), "<cancel"},
        {"white space before the body is skipped",
         head + "content-length:" + std::to_string(kCancelBody.size()) + "\r\n\r\n\r\n \t" + kCancelBody,
         static_cast<int>(kCancelBody.size()), "<cancel"},
        {"no skipping once only the body length remains", head + "content-length:13\r\n\r\n  <cancel/>  ", 13,
         "  <cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lastXmpp2PbCall() = {};
        EXPECT_EQ(runXml2pb(c.packet, true), 0);
        ASSERT_EQ(lastXmpp2PbCall().calls, 1);
        EXPECT_EQ(lastXmpp2PbCall().bodyLen, c.bodyLen);
        if (c.bodyStart.empty()) {
            EXPECT_EQ(lastXmpp2PbCall().body, nullptr);
        } else {
            ASSERT_NE(lastXmpp2PbCall().body, nullptr);
            EXPECT_EQ(lastXmpp2PbCall().bodyText.substr(0, c.bodyStart.size()), c.bodyStart);
        }
    }
}

TEST_F(Xml2PbTest, NestedBytesEndInAFlagByte) {
    EXPECT_EQ(protocol_to_bytes(""), "");

    const std::string unparsable = "not a packet";
    EXPECT_EQ(protocol_to_bytes(unparsable), unparsable + std::string(1, '\0'));

    // Converted under the check flag: an unknown parameter keeps it on text.
    const std::string unknown = cancelPacket("secret:1\r\n");
    EXPECT_EQ(protocol_to_bytes(unknown), unknown + std::string(1, '\0'));

    std::string envelope;
    ASSERT_EQ(runXml2pb(cancelPacket(), true, &envelope), 0);
    EXPECT_EQ(protocol_to_bytes(cancelPacket()), envelope + "\x01");
}

TEST_F(Xml2PbTest, Base64NestedPacketsAreDecodedFirst) {
    EXPECT_EQ(base64_protocol_to_bytes(""), "");
    EXPECT_EQ(base64_protocol_to_bytes("QQ"), "");  // decodes to nothing

    const std::string packet = cancelPacket();
    Base64Code coder;
    int length = static_cast<int>(packet.size());
    const char* text = coder.Base64Encode(packet.data(), length);
    ASSERT_NE(text, nullptr);
    const std::string base64(text, static_cast<std::size_t>(length));
    ASSERT_NE(base64.find('\n'), std::string::npos);  // wrapped lines are skipped when decoding
    EXPECT_EQ(base64_protocol_to_bytes(base64), protocol_to_bytes(packet));
    EXPECT_EQ(base64_protocol_to_bytes(base64).back(), '\x01');

    int junkLength = 9;
    const std::string junk = coder.Base64Encode("junk text", junkLength);
    EXPECT_EQ(base64_protocol_to_bytes(junk), std::string("junk text") + std::string(1, '\0'));
}

}  // namespace
}  // namespace kocore
