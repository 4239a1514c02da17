// The receive path's handler table and the envelope functions it rests on:
// the key's two halves (family type, and the method type read only from the
// family message the family type names), registration, and the common header
// steps every handler begins with.
#include "IMProtocol/convert/Pb2XmppHandler.h"

#include "IMProtocol/convert/Pb2XmppEnvelope.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/PbTestSupport.h"

#include "ztim.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kocore {
namespace {

int handlerA(const ZTIMProtocol&, IMPacketHeader&, std::string&) {
    return 0;
}
int handlerB(const ZTIMProtocol&, IMPacketHeader&, std::string&) {
    return -6;
}

TEST(Pb2XmppHandlerTest, KeyHoldsFamilyAboveMethodAndANegativeMethodFillsEveryBit) {
    EXPECT_EQ(pb2xmpp_handler_key(9, 11), 0x000000090000000Bull);
    EXPECT_EQ(pb2xmpp_handler_key(7, 28), 0x000000070000001Cull);
    EXPECT_EQ(pb2xmpp_handler_key(0, -1), ~0ull);
    EXPECT_EQ(pb2xmpp_handler_key(5, -1), ~0ull);
}

TEST(Pb2XmppHandlerTest, RegistrationLaysAHandlerOverTheRowUntilUnregistered) {
    const uint64_t key = pb2xmpp_handler_key(ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_NOTIFY);
    ASSERT_NE(find_pb2xmpp_row(key), nullptr);
    const Pb2XmppHandler row = find_pb2xmpp_row(key)->handler;
    EXPECT_EQ(get_pb2xmpp_handler(key), row);
    ASSERT_TRUE(register_pb2xmpp_handler(key, handlerA));
    EXPECT_EQ(get_pb2xmpp_handler(key), handlerA);
    EXPECT_FALSE(register_pb2xmpp_handler(key, handlerB));  // taken
    EXPECT_EQ(get_pb2xmpp_handler(key), handlerA);

    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.mutable_family_msg()->set_method_type(FamilyMsg::MSG_CANCEL_NOTIFY);
    EXPECT_EQ(get_pb2xmpp_handler(envelope), handlerA);

    EXPECT_TRUE(unregister_pb2xmpp_handler(key));
    EXPECT_FALSE(unregister_pb2xmpp_handler(key));
    EXPECT_EQ(get_pb2xmpp_handler(envelope), row);

    // A key the table lacks has no handler until one is registered.
    const uint64_t outside = pb2xmpp_handler_key(ZTIMProtocol::USER, 9);
    EXPECT_EQ(get_pb2xmpp_handler(outside), nullptr);
    EXPECT_FALSE(register_pb2xmpp_handler(outside, nullptr));
    EXPECT_EQ(get_pb2xmpp_handler(outside), nullptr);
    ASSERT_TRUE(register_pb2xmpp_handler(outside, handlerB));
    EXPECT_EQ(get_pb2xmpp_handler(outside), handlerB);
    EXPECT_TRUE(unregister_pb2xmpp_handler(outside));
    EXPECT_EQ(get_pb2xmpp_handler(outside), nullptr);
}

TEST(Pb2XmppHandlerTest, ScopedRegistrationRemovesOnlyWhatItAdded) {
    const uint64_t key = pb2xmpp_handler_key(ZTIMProtocol::TOPIC, FamilyTopic::DELETE_MEMBER_REQ);
    {
        Pb2XmppHandlerRegistration outer(ZTIMProtocol::TOPIC, FamilyTopic::DELETE_MEMBER_REQ, handlerA);
        EXPECT_TRUE(outer.ok());
        {
            Pb2XmppHandlerRegistration clash(ZTIMProtocol::TOPIC, FamilyTopic::DELETE_MEMBER_REQ, handlerB);
            EXPECT_FALSE(clash.ok());
        }
        EXPECT_EQ(get_pb2xmpp_handler(key), handlerA);
    }
    EXPECT_EQ(get_pb2xmpp_handler(key), find_pb2xmpp_row(key)->handler);
}

// Envelopes given as wire bytes, so that values the generated setters cannot
// express (a family type or method type outside its enumeration) are covered.
TEST(Pb2XmppHandlerTest, MethodTypeIsReadOnlyFromTheFamilyMessageTheFamilyTypeNames) {
    struct Case {
        const char* label;
        std::string hex;
        int32_t family;
        int32_t method;
    };
    const std::vector<Case> cases = {
        {"no fields", "", 0, -1},
        {"family type 0", "08 00", 0, -1},
        {"family type outside the enumeration reads as absent", "08 0C", 0, -1},
        {"msg family without its message", "08 09", 9, 0},
        {"msg family, method 11", "08 09 62 02 08 0B", 9, 11},
        {"msg family, message without method", "08 09 62 00", 9, 0},
        {"method type outside the enumeration reads as absent", "08 09 62 02 08 63", 9, 0},
        {"user family, method only in the msg message", "08 02 62 02 08 0B", 2, 0},
        {"topic family, method 1", "08 07 52 02 08 01", 7, 1},
        {"family type after the family message", "52 02 08 01 08 07", 7, 1},
        {"last family type wins", "08 09 52 02 08 01 08 07", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = kotest::fromHex(c.hex);
        const EnvelopePtr envelope = parse_envelope(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(envelope);
        EXPECT_EQ(envelope_family_type(*envelope), c.family);
        EXPECT_EQ(get_method_type(*envelope), c.method);
    }
}

TEST(Pb2XmppHandlerTest, ParseRefusesWhatIsNoCompleteEnvelope) {
    const std::string garbage = kotest::fromHex("08 FF FF");
    EXPECT_FALSE(parse_envelope(garbage.data(), static_cast<int>(garbage.size())));
    // The topic member deletion's header without its required uid.
    const std::string incomplete = kotest::fromHex("08 07 52 06 08 01 12 02 0A 00");
    EXPECT_FALSE(parse_envelope(incomplete.data(), static_cast<int>(incomplete.size())));
    EXPECT_FALSE(parse_envelope(nullptr, 1));
    EXPECT_FALSE(parse_envelope(garbage.data(), -1));
    EXPECT_TRUE(parse_envelope(nullptr, 0));
}

TEST(Pb2XmppHandlerTest, OpenHeaderReplacesTheHeaderAndCopiesRetryFieldsWhenPresent) {
    IMPacketHeader header("old", IMPacketHeader::kTypeNotify, 3, "0.1");
    header.setParam("stale", "1");

    ZTIMProtocol bare;
    open_header(bare, header, "msg", IMPacketHeader::kTypeAck, "msg_cancel");
    IMPacketHeader expected("msg", IMPacketHeader::kTypeAck, 0, "");
    expected.setParam("method", "msg_cancel");
    EXPECT_EQ(header, expected);

    ZTIMProtocol full;
    full.set_seq_id(12);
    full.set_version("1.0");
    full.set_retry_id("");
    full.set_retry("2");
    open_header(full, header, "user", IMPacketHeader::kTypeRequest, "batch_request");
    std::string text;
    header.formatToString(text);
    EXPECT_EQ(text, "user 1.0 R 12\r\nmethod:batch_request\r\nretry:2\r\nretry_id:\r\n");
}

}  // namespace
}  // namespace kocore
