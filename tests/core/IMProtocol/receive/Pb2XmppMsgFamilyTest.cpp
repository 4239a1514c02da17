// Receipts, acknowledgements and recalls of the message family: the lists
// and their empty roots, present zero and negative values, 64-bit ids, and
// the recalled packets nested in `canceled_msg.body` (an envelope, a text
// packet, a single flag byte, a payload that is no envelope) with their
// Base64 lines inside the attribute.
#include "core/Pb2XmppFamilyFixtures.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "util/Base64Code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kotest::familyEnvelope;
using CancelNotify = FamilyMsg::MsgCancelNotify;

// A packet "msg 1.0 <kind> 7" with `params` and an XML body.
std::string msgPacket(const std::string& kind, const std::string& params, const std::string& body) {
    return kotest::expectedPacket("msg 1.0 " + kind + " 7", params, body);
}

struct Case {
    const char* label;
    ZTIMProtocol envelope;
    std::string packet;
};

TEST(Pb2XmppMsgFamilyTest, Packets) {
    const std::vector<Case> cases = {
        {"an empty read-ack notice is its empty root",
         familyEnvelope<FamilyMsg::MsgReadAckNotify>(ZTIMProtocol::MSG, FamilyMsg::MSG_READ_ACK_NOTIFY),
         msgPacket("N", "method:msg_read_ack_notify\r\n", "<msg_read_ack />\n")},
        {"a read-ack item with only chat_id; 64-bit ids in full",
         familyEnvelope<FamilyMsg::MsgReadAckReq>(ZTIMProtocol::MSG, FamilyMsg::MSG_READ_ACK_REQ,
                                                  [](FamilyMsg::MsgReadAckReq& m) {
                                                      m.add_msg_read_ack()->set_chat_id(5);
                                                      auto* ack = m.add_msg_read_ack();
                                                      ack->set_type(0);
                                                      ack->set_s_basemsgid(18446744073709551615ull);
                                                  }),
         msgPacket("R", "method:msg_read_ack\r\n",
                   "<msg_read_ack>\n    <ack chat_id=\"5\" />\n"
                   "    <ack type=\"0\" s_basemsgid=\"18446744073709551615\" />\n</msg_read_ack>\n")},
        {"the notice's ack adds from and to",
         familyEnvelope<FamilyMsg::MsgReadAckNotify>(ZTIMProtocol::MSG, FamilyMsg::MSG_READ_ACK_NOTIFY,
                                                     [](FamilyMsg::MsgReadAckNotify& m) {
                                                         auto* ack = m.add_msg_read_ack();
                                                         ack->set_to(2);
                                                         ack->set_from(1);
                                                         ack->set_chat_id(4294967296ull);
                                                     }),
         msgPacket(
             "N", "method:msg_read_ack_notify\r\n",
             "<msg_read_ack>\n    <ack chat_id=\"4294967296\" from=\"1\" to=\"2\" />\n</msg_read_ack>\n")},
        {"the answer to a sent message: code 0 and a negative unread count",
         familyEnvelope<FamilyMsg::MsgRequestAck>(ZTIMProtocol::MSG, FamilyMsg::MSG_REQUEST_ACK,
                                                  [](FamilyMsg::MsgRequestAck& m) {
                                                      m.mutable_header()->set_code(0);
                                                      m.mutable_header()->set_unread_count(-1);
                                                      m.mutable_header()->set_error_msg("");
                                                  }),
         msgPacket("A", "code:0\r\nerror_msg:\r\nmethod:msg_request\r\nunread_count:-1\r\n", "")},
        {"an answer without header is its method alone",
         familyEnvelope<FamilyMsg::MsgRequestAck>(ZTIMProtocol::MSG, FamilyMsg::MSG_REQUEST_ACK),
         msgPacket("A", "method:msg_request\r\n", "")},
        {"an acknowledgement notice: header parameters and acks",
         familyEnvelope<FamilyMsg::MsgAckNotifyNotify>(ZTIMProtocol::MSG, FamilyMsg::MSG_ACK_NOTIFY_NOTIFY,
                                                       [](FamilyMsg::MsgAckNotifyNotify& m) {
                                                           m.mutable_header()->set_sys_sess("s\r\nforged:1");
                                                           m.mutable_header()->set_to(9);
                                                           auto* ack = m.add_acks();
                                                           ack->set_s_msgid2(3);
                                                           ack->set_id(1);
                                                       }),
         msgPacket("N", "method:msg_ack_notify\r\nsys_sess:s  forged:1\r\nto:9\r\n",
                   "<acks>\n    <ack id=\"1\" s_msgid2=\"3\" />\n</acks>\n")},
        {"an empty recall request keeps its root and its platform",
         familyEnvelope<FamilyMsg::MsgCancelReq>(
             ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_REQ,
             [](FamilyMsg::MsgCancelReq& m) { m.mutable_header()->set_platform("linux"); }),
         msgPacket("R", "method:msg_cancel\r\nplatform:linux\r\n", "<msg_cancel />\n")},
        {"a recall answer is its code",
         familyEnvelope<FamilyMsg::MsgCancelAck>(
             ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_ACK,
             [](FamilyMsg::MsgCancelAck& m) { m.mutable_header()->set_code(200); }),
         msgPacket("A", "code:200\r\nmethod:msg_cancel\r\n", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const kotest::FamilyPacket out = kotest::convertFamily(c.envelope);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.text, c.packet);
    }
}

// The `body` attributes of a recall notice whose one cancel item holds `bodies`
// (nullptr: an item without body), in order; -1 marks a canceled_msg without body.
std::string recallBody(const std::vector<const std::string*>& bodies) {
    const ZTIMProtocol envelope =
        familyEnvelope<CancelNotify>(ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_NOTIFY, [&](CancelNotify& m) {
            m.mutable_header()->set_from(12);
            auto* cancel = m.add_msg_cancel();
            cancel->set_type(1);
            for (const std::string* body : bodies) {
                auto* recalled = cancel->add_canceled_msg();
                if (body) recalled->set_body(*body);
            }
        });
    const kotest::FamilyPacket out = kotest::convertFamily(envelope);
    EXPECT_EQ(out.result, 0);
    const std::size_t bodyAt = out.text.find("\r\n\r\n");
    EXPECT_NE(out.text.find("from:12\r\nmethod:msg_cancel_notify\r\n"), std::string::npos) << out.text;
    return out.text.substr(bodyAt + 4);
}

std::string decodeBase64(std::string text) {
    kocore::Base64Code coder;
    int length = static_cast<int>(text.size());
    const unsigned char* bytes = coder.Base64Decode(text.c_str(), length);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)) : "";
}

TEST(Pb2XmppMsgFamilyTest, RecalledBodies) {
    struct BodyCase {
        const char* label;
        std::string body;
        std::string attribute;
    };
    const std::vector<BodyCase> cases = {
        {"an even flag: the bytes before it, Base64", std::string("abc") + '\x02', "YWJj"},
        {"a single byte: the empty text", std::string(1, '\x00'), ""},
        {"a single odd byte: an empty envelope has no handler", std::string(1, '\x01'), ""},
        {"an odd flag on bytes that are no envelope", std::string("\xFF\xFF\xFF", 3) + '\x01', ""},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(
            recallBody({nullptr, &c.body}),
            "<msg_cancel>\n    <cancel type=\"1\">\n        <canceled_msg />\n        <canceled_msg body=\"" +
                c.attribute + "\" />\n    </cancel>\n</msg_cancel>\n");
    }
}

TEST(Pb2XmppMsgFamilyTest, RecalledEnvelopeArrivesAsItsPacketInBase64Lines) {
    const std::string nested = kotest::nestedNoticeBytes("recalled\ttext that is long enough for two lines");
    const std::string body = recallBody({&nested});
    const std::string open = "<canceled_msg body=\"";
    const std::size_t from = body.find(open) + open.size();
    std::string attribute = body.substr(from, body.find('"', from) - from);
    // The Base64 coder breaks lines after 72 characters; the printer writes them as references.
    ASSERT_NE(attribute.find("&#x0A;"), std::string::npos) << attribute;
    EXPECT_EQ(attribute.find('\n'), std::string::npos);
    for (std::size_t at; (at = attribute.find("&#x0A;")) != std::string::npos;)
        attribute.replace(at, 6, "\n");
    EXPECT_EQ(
        decodeBase64(attribute),
        "msg 1.0 N 11\r\ncontent-length:71\r\ncontent-type:text\r\nmethod:msg_notify\r\nmsgid:77\r\n\r\n"
        "<msg><text c=\"recalled\ttext that is long enough for two lines\" /></msg>");
}

// The `body` attribute of the first recalled message of a packet, decoded;
// empty when there is none or it is empty.
std::string firstRecalledPacket(const std::string& packet) {
    const std::string open = "<canceled_msg body=\"";
    const std::size_t from = packet.find(open);
    if (from == std::string::npos) return {};
    std::string attribute =
        packet.substr(from + open.size(), packet.find('"', from + open.size()) - from - open.size());
    for (std::size_t at; (at = attribute.find("&#x0A;")) != std::string::npos;)
        attribute.replace(at, 6, "\n");
    return decodeBase64(attribute);
}

TEST(Pb2XmppMsgFamilyTest, RecallsNestedInRecallsStopAfterThreeLevels) {
    // Five recall notices, each recalling the next; the innermost recalls nothing.
    std::string inner;
    for (int level = 5; level >= 1; --level) {
        const ZTIMProtocol envelope = familyEnvelope<CancelNotify>(
            ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_NOTIFY, [&](CancelNotify& m) {
                m.mutable_header()->set_from(static_cast<uint32_t>(level));
                if (!inner.empty()) m.add_msg_cancel()->add_canceled_msg()->set_body(inner + '\x01');
            });
        inner = envelope.SerializeAsString();
    }
    const kotest::FamilyPacket out =
        kotest::convertFamily(*kocore::parse_envelope(inner.data(), static_cast<int>(inner.size())));
    ASSERT_EQ(out.result, 0);
    std::vector<std::string> senders;
    for (std::string packet = out.text; !packet.empty(); packet = firstRecalledPacket(packet))
        senders.push_back(packet.substr(packet.find("from:"), 6));
    // The outer packet nests three levels; the third keeps an empty body where a fourth would be.
    EXPECT_EQ(senders, (std::vector<std::string>{"from:1", "from:2", "from:3", "from:4"}));
    EXPECT_NE(out.text.find("<canceled_msg body=\""), std::string::npos);
}

}  // namespace
