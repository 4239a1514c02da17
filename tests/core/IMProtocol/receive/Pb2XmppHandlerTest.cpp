// The receive path's handler table and the envelope functions it rests on:
// the key's two halves (family type, and the method type read only from the
// family message the family type names), registration, and the common header
// steps every handler begins with.
#include "IMProtocol/receive/Pb2XmppHandler.h"

#include "IMProtocol/receive/Pb2XmppChatMsgHandlers.h"
#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "core/PbTestSupport.h"

#include "ztim.pb.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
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

TEST(Pb2XmppHandlerTest, TableHoldsOneRowPerMethodOfEveryFamily) {
    // The highest method type of each family's enumeration.
    const std::map<int, int> lastMethod = {{1, 2},  {2, 8}, {3, 17}, {4, 6},  {5, 6}, {6, 3},
                                           {7, 28}, {8, 2}, {9, 11}, {10, 2}, {11, 1}};
    std::set<uint64_t> keys;
    std::set<std::string> names;
    for (const Pb2XmppRow& row : pb2xmpp_rows()) {
        keys.insert(row.key);
        names.insert(row.name);
        EXPECT_NE(row.handler, nullptr) << row.name;
        const int family = static_cast<int>(row.key >> 32);
        const std::string kindLetter = row.kind == IMPacketHeader::kTypeRequest ? "R"
                                       : row.kind == IMPacketHeader::kTypeAck   ? "A"
                                                                                : "N";
        EXPECT_EQ(std::string(row.name).substr(std::string(row.name).size() - 1), kindLetter) << row.name;
        EXPECT_EQ(std::string(row.name).rfind(std::string("pb2xmpp_") + row.command + "_", 0), 0u)
            << row.name;
        EXPECT_TRUE(lastMethod.count(family)) << row.name;
    }
    EXPECT_EQ(pb2xmpp_rows().size(), 86u);
    EXPECT_EQ(keys.size(), 86u);
    EXPECT_EQ(names.size(), 86u);
    for (const auto& [family, last] : lastMethod) {
        for (int method = 0; method <= last + 1; ++method) {
            const bool inTable = method >= 1 && method <= last;
            EXPECT_EQ(find_pb2xmpp_row(pb2xmpp_handler_key(family, method)) != nullptr, inTable)
                << family << "/" << method;
        }
    }
}

TEST(Pb2XmppHandlerTest, RowsCarryTheirOwnMethodWords) {
    struct Case {
        int family;
        int method;
        const char* name;
        const char* command;
        const char* methodWord;
    };
    const std::vector<Case> cases = {
        {7, 28, "pb2xmpp_topic_batch_get_msg_scheme_A", "topic", "batch_get_msg_scheme"},
        {2, 8, "pb2xmpp_user_batch_R", "user", "batch_request"},
        {2, 7, "pb2xmpp_user_batch_N", "user", "batch_notify"},
        {6, 3, "pb2xmpp_contact_contact_N", "contact", "notify"},
        {11, 1, "pb2xmpp_conntest_tu_N", "conntest", "TU"},
        {9, 8, "pb2xmpp_msg_msg_N", "msg", "msg_notify"},
        {9, 7, "pb2xmpp_msg_msg_sync_N", "msg", "msg_sync"},
        {9, 5, "pb2xmpp_msg_msg_request_R", "msg", "msg_request"},
        {3, 11, "pb2xmpp_query_offline_msg_N", "query", "offline_msg_notify"},
        {7, 24, "pb2xmpp_topic_server_modify_info_N", "topic", "server_modify_info_notify"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pb2XmppRow* row = find_pb2xmpp_row(pb2xmpp_handler_key(c.family, c.method));
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_STREQ(row->command, c.command);
        EXPECT_STREQ(row->method, c.methodWord);
    }
    EXPECT_EQ(find_pb2xmpp_row(pb2xmpp_handler_key(9, 8))->handler, pb2xmpp_msg_msg_N);
    EXPECT_EQ(find_pb2xmpp_row(pb2xmpp_handler_key(9, 7))->handler, pb2xmpp_msg_msg_sync_N);
    EXPECT_EQ(find_pb2xmpp_row(pb2xmpp_handler_key(9, 5))->handler, pb2xmpp_msg_msg_request_R);
}

// Every built handler writes the command word, kind and method word of its
// row; a row not built yet refuses the envelope and leaves header and body.
TEST(Pb2XmppHandlerTest, EveryRowsHandlerWritesWhatItsRowSaysOrRefuses) {
    for (const Pb2XmppRow& row : pb2xmpp_rows()) {
        SCOPED_TRACE(row.name);
        // An envelope of the row's key: the family message's field 1 is its method.
        ZTIMProtocol envelope;
        const std::string bytes = kotest::fromHex("08") + std::string(1, static_cast<char>(row.key >> 32)) +
                                  std::string(1, static_cast<char>(((row.key >> 32) + 3) << 3 | 2)) +
                                  std::string(1, '\x02') + std::string(1, '\x08') +
                                  std::string(1, static_cast<char>(row.key & 0x7F));
        const EnvelopePtr parsed = parse_envelope(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(parsed);
        IMPacketHeader header;
        std::string body;
        const int ret = row.handler(*parsed, header, body);
        if (row.handler == pb2xmpp_not_implemented) {
            EXPECT_EQ(ret, kPb2XmppNotImplemented);
            EXPECT_EQ(header, IMPacketHeader());
            EXPECT_TRUE(body.empty());
            continue;
        }
        ASSERT_EQ(ret, 0);
        EXPECT_EQ(header.command(), row.command);
        EXPECT_EQ(header.type(), row.kind);
        EXPECT_EQ(header.getParam("method"), row.method);
    }
}

TEST(Pb2XmppHandlerTest, LookupFindsNoHandlerOutsideTheFamiliesOrForAForeignMethod) {
    struct Case {
        const char* label;
        std::string hex;
        bool found;
    };
    const std::vector<Case> cases = {
        {"no family type", "", false},
        {"family type 0", "08 00", false},
        {"family type 12 (outside the enumeration)", "08 0C 62 02 08 08", false},
        {"user family with only the msg family's method", "08 02 62 02 08 08", false},
        {"msg family, method 8", "08 09 62 02 08 08", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bytes = kotest::fromHex(c.hex);
        const EnvelopePtr envelope = parse_envelope(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(envelope);
        EXPECT_EQ(get_pb2xmpp_handler(*envelope) != nullptr, c.found);
    }
    EXPECT_EQ(get_pb2xmpp_handler(pb2xmpp_handler_key(2, 9)), nullptr);
    EXPECT_EQ(get_pb2xmpp_handler(pb2xmpp_handler_key(9, -1)), nullptr);
}

TEST(Pb2XmppHandlerTest, DebugTextMasksTokenLikeFieldsAtAnyDepth) {
    ZTIMProtocol envelope;
    envelope.set_family_type(ZTIMProtocol::MSG);
    envelope.set_retry_id("retry-1");
    auto* sync = envelope.mutable_family_msg()->mutable_msg_sync_notify();
    sync->mutable_header()->set_v_code("VCODE-4711");
    sync->mutable_header()->set_v_url("https://verify.example/check");
    sync->mutable_header()->set_addon("addon text");
    auto* share = sync->mutable_msg()->add_text()->mutable_shareinfo();
    share->set_appkey("APPKEY-99");
    const std::string text = envelope_log_string(envelope);
    EXPECT_EQ(text.find("VCODE-4711"), std::string::npos);
    EXPECT_EQ(text.find("APPKEY-99"), std::string::npos);
    EXPECT_NE(text.find("addon text"), std::string::npos);
    EXPECT_NE(text.find("retry-1"), std::string::npos);
    EXPECT_NE(text.find("https://verify.example/check"), std::string::npos);
    for (const char* name :
         {"ztuss", "bind_key", "v_code", "key", "aes_key", "ko_token", "kouss", "password"})
        EXPECT_TRUE(is_secret_field_name(name)) << name;
    for (const char* name : {"code", "v_url", "addon", "sys_sess", "zantoid", "keyword"})
        EXPECT_FALSE(is_secret_field_name(name)) << name;
}

}  // namespace
}  // namespace kocore
