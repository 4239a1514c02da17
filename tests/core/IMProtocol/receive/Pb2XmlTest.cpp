// Whole-envelope conversion and packets nested in bytes fields: pb2xml's
// results and untouched output on failure, its agreement with the receive
// entry, the four forms of a nested packet, the Base64 line rule, and the caps
// on nesting depth and size.
#include "IMProtocol/receive/Pb2Xml.h"

#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

const std::string kUntouchedXml = "untouched";

int pb2xmlOf(const std::string& bytes, std::string& out) {
    return pb2xml(bytes.data(), static_cast<uint32_t>(bytes.size()), out);
}

ZTIMProtocol chatNotify() {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_seq_id(3);
    envelope.set_version("1.0");
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_NOTIFY);
    auto* notify = envelope.mutable_family_msg()->mutable_msg_notify();
    notify->mutable_header()->set_from(42);
    auto* msg = notify->mutable_msg();
    msg->add_text()->set_c("hi <there>");
    msg->add_text_index(0);
    return envelope;
}

TEST(Pb2XmlTest, ConvertsLikeTheReceiveEntry) {
    const std::string bytes = chatNotify().SerializeAsString();
    std::string nested = kUntouchedXml;
    ASSERT_EQ(pb2xmlOf(bytes, nested), 0);
    std::string received;
    ASSERT_TRUE(ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), received));
    EXPECT_EQ(nested, received);
    EXPECT_EQ(nested,
              "msg 1.0 N 3\r\ncontent-length:40\r\ncontent-type:text\r\nfrom:42\r\nmethod:msg_notify\r\n\r\n"
              "<msg><text c=\"hi &lt;there&gt;\" /></msg>");
}

TEST(Pb2XmlTest, FailuresLeaveTheOutputAsItWas) {
    ZTIMProtocol noHandler;
    noHandler.set_family_type(ZTIMProtocol::USER);  // method 0
    ZTIMProtocol notBuilt;
    notBuilt.set_family_type(ZTIMProtocol::MSG);
    notBuilt.mutable_family_msg()->set_method_type(FamilyMsg::MSG_CANCEL_ACK);
    ZTIMProtocol badBody = chatNotify();
    badBody.mutable_family_msg()->mutable_msg_notify()->mutable_msg()->mutable_font()->set_c(
        1);  // no font_index
    struct Case {
        const char* label;
        std::string bytes;
        int result;
    };
    const std::vector<Case> cases = {
        {"not an envelope", "\xFF\xFF\xFF", kPb2XmlNotAnEnvelope},
        {"no handler", noHandler.SerializeAsString(), kPb2XmlNoHandler},
        {"handler fails", badBody.SerializeAsString(), kPb2XmlHandlerFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = kUntouchedXml;
        EXPECT_EQ(pb2xmlOf(c.bytes, out), c.result);
        EXPECT_EQ(out, kUntouchedXml);
    }
    // A row not built yet is a failing handler.
    if (get_pb2xmpp_handler(notBuilt) == pb2xmpp_not_implemented) {
        std::string out = kUntouchedXml;
        EXPECT_EQ(pb2xmlOf(notBuilt.SerializeAsString(), out), kPb2XmlHandlerFailed);
        EXPECT_EQ(out, kUntouchedXml);
    }
}

TEST(Pb2XmlTest, NestedPacketForms) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
    };
    const std::string chat = chatNotify().SerializeAsString();
    std::string converted;
    ASSERT_EQ(pb2xmlOf(chat, converted), 0);
    const std::vector<Case> cases = {
        {"nothing", "", ""},
        {"three letters of text, flag 0", std::string("abc\0", 4), "abc"},
        {"a lone zero flag", std::string(1, '\0'), ""},
        {"a lone flag 1: an empty envelope has no handler", "\x01", ""},
        {"no envelope before flag 1", "garbage\x01", ""},
        {"an envelope, flag 1", chat + "\x01", converted},
        {"other flag bits do not matter", chat + "\x03", converted},
        {"text, flag 2", "msg 1.0 A 1\r\n\r\n\x02", "msg 1.0 A 1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(bytes_to_protocol(c.bytes), c.text);
    }
}

TEST(Pb2XmlTest, Base64FormBreaksLinesAfter72ThenEvery71Characters) {
    struct Case {
        std::size_t textBytes;
        std::vector<std::size_t> lines;  // line lengths, without the line feeds
        bool endsInLineFeed;
    };
    const std::vector<Case> cases = {
        {54, {72}, true},
        {55, {72, 4}, false},
        {108, {72, 71, 1}, false},
        {3, {4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textBytes);
        const std::string text(c.textBytes, 'q');
        const std::string encoded = bytes_to_base64_protocol(text + std::string(1, '\0'));
        std::vector<std::size_t> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = encoded.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(nl - start);
        if (start < encoded.size()) lines.push_back(encoded.size() - start);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(!encoded.empty() && encoded.back() == '\n', c.endsInLineFeed);
    }
    EXPECT_EQ(bytes_to_base64_protocol("QQ==\x01"), "");
    EXPECT_EQ(bytes_to_base64_protocol(std::string("abc\0", 4)), "YWJj");
}

// A stand-in recall notice whose body is the first recalled message's nested
// packet between brackets, or "leaf" when it recalls nothing.
int nestingHandler(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body) {
    header = IMPacketHeader("msg", IMPacketHeader::kTypeNotify, envelope.seq_id(), "");
    header.setParam("method", "nest");
    const auto& notify = envelope.family_msg().msg_cancel_notify();
    if (notify.msg_cancel_size() == 0 || notify.msg_cancel(0).canceled_msg_size() == 0) {
        body = "leaf";
    } else {
        body = "[" + bytes_to_protocol(notify.msg_cancel(0).canceled_msg(0).body()) + "]";
    }
    return 0;
}

// An envelope nesting `levels` more envelopes, each in the one before.
std::string nestedChain(int levels) {
    std::string inner;
    for (int level = levels; level >= 0; --level) {
        ZTIMProtocol envelope;
        envelope.set_family_type(ZTIMProtocol::MSG);
        envelope.set_seq_id(static_cast<uint32_t>(level));
        envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_CANCEL_NOTIFY);
        auto* notify = envelope.mutable_family_msg()->mutable_msg_cancel_notify();
        if (!inner.empty()) notify->add_msg_cancel()->add_canceled_msg()->set_body(inner + "\x01");
        inner = envelope.SerializeAsString();
    }
    return inner;
}

TEST(Pb2XmlTest, NestingStopsAfterThreeLevels) {
    const Pb2XmppHandlerRegistration stand_in(ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_NOTIFY,
                                              nestingHandler);
    ASSERT_TRUE(stand_in.ok());
    std::string text;
    ASSERT_EQ(pb2xmlOf(nestedChain(3), text), 0);
    EXPECT_NE(text.find("leaf"), std::string::npos);
    EXPECT_NE(text.find("msg  N 3\r\n"), std::string::npos);

    ASSERT_EQ(pb2xmlOf(nestedChain(4), text), 0);
    EXPECT_EQ(text.find("leaf"), std::string::npos);  // the fourth level is left empty
    EXPECT_NE(text.find("msg  N 3\r\nmethod:nest\r\n\r\n[]"), std::string::npos);

    // The count is per conversion: a shallow one afterwards nests fully.
    ASSERT_EQ(pb2xmlOf(nestedChain(1), text), 0);
    EXPECT_NE(text.find("leaf"), std::string::npos);
}

TEST(Pb2XmlTest, NestedTextsOverTheSizeCapAreLeftEmpty) {
    const std::string atCap(kMaxNestedBytes, 'a');
    EXPECT_EQ(bytes_to_protocol(atCap + std::string(1, '\0')).size(), kMaxNestedBytes);
    EXPECT_EQ(bytes_to_protocol(atCap + "a" + std::string(1, '\0')), "");
    // Its Base64 form would pass the cap.
    EXPECT_EQ(bytes_to_base64_protocol(std::string(kMaxNestedBytes / 4 * 3 + 3, 'a') + std::string(1, '\0')),
              "");
}

}  // namespace
}  // namespace kocore
