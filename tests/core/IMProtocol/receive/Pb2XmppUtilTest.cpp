// The shared pieces of the receive path's handlers: decimal numbers, the
// enumeration name tables and their joining, the header's text parameters
// (with line breaks kept out of them), the bytes of the common header steps,
// and the restoring of raw line breaks in message bodies.
#include "IMProtocol/receive/Pb2XmppUtil.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kocore {
namespace {

std::string headerText(const IMPacketHeader& header) {
    std::string text;
    header.formatToString(text);
    return text;
}

TEST(Pb2XmppUtilTest, NumbersArePlainDecimal) {
    EXPECT_EQ(value_to_string(uint32_t{0}), "0");
    EXPECT_EQ(value_to_string(uint32_t{4294967295u}), "4294967295");
    EXPECT_EQ(value_to_string(uint64_t{18446744073709551615ull}), "18446744073709551615");
    EXPECT_EQ(value_to_string(int32_t{-1}), "-1");
    EXPECT_EQ(value_to_string(int32_t{INT_MIN}), "-2147483648");
    EXPECT_EQ(value_to_string(int32_t{1000000}), "1000000");
}

int named(const Pb2XmppNameTable& table) {
    int count = 0;
    for (int v = -1; v < 100; ++v) count += table.find(v) != nullptr;
    return count;
}

TEST(Pb2XmppUtilTest, NameTablesHoldEveryValueButDefault) {
    EXPECT_EQ(named(pb2xmpp_user_field_type_map), 36);
    EXPECT_EQ(named(pb2xmpp_user_data_field_type_map), 7);
    EXPECT_EQ(named(pb2xmpp_contact_field_type_map), 29);
    struct Case {
        const Pb2XmppNameTable& table;
        int value;
        const char* name;  // null: no entry
    };
    const std::vector<Case> cases = {
        {pb2xmpp_user_field_type_map, 1, "zantoid"},
        {pb2xmpp_user_field_type_map, 17, "key"},
        {pb2xmpp_user_field_type_map, 28, "personal_comment_bind_ipelmo_switch"},
        {pb2xmpp_user_field_type_map, 36, "account_type"},
        {pb2xmpp_user_field_type_map, 0, nullptr},
        {pb2xmpp_user_field_type_map, 37, nullptr},
        {pb2xmpp_user_data_field_type_map, 3, "roaming.switcher"},
        {pb2xmpp_user_data_field_type_map, 7, "group.assistant.switcher"},
        {pb2xmpp_user_data_field_type_map, 8, nullptr},
        {pb2xmpp_contact_field_type_map, 1, "status"},
        {pb2xmpp_contact_field_type_map, 2, "zantoid"},
        {pb2xmpp_contact_field_type_map, 29, "corp_relation"},
        {pb2xmpp_contact_field_type_map, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const char* name = c.table.find(c.value);
        if (c.name) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
    }
}

TEST(Pb2XmppUtilTest, JoiningNamesStopsAtTheFirstValueWithoutOne) {
    std::string out = "untouched";
    EXPECT_EQ(join_field_names(std::vector<int>{1, 3, 2}, pb2xmpp_user_data_field_type_map, out), 0);
    EXPECT_EQ(out, "voice;roaming.switcher;latest");
    EXPECT_EQ(join_field_names(std::vector<int>{}, pb2xmpp_user_data_field_type_map, out), 0);
    EXPECT_EQ(out, "");
    out = "untouched";
    EXPECT_EQ(join_field_names(std::vector<int>{1, 0}, pb2xmpp_contact_field_type_map, out),
              kPb2XmppUnknownName);
    EXPECT_EQ(join_field_names(std::vector<int>{30}, pb2xmpp_contact_field_type_map, out),
              kPb2XmppUnknownName);
    EXPECT_EQ(out, "untouched");
}

TEST(Pb2XmppUtilTest, RawLineBreaksComeBackAndOtherReferencesStay) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a&#x0A;b&#x09;c&#x0D;d", "a\nb\tc\rd"},
        {"&#x01;&#x0a;&#x0B;", "&#x01;&#x0a;&#x0B;"},
        {"&#x0A", "&#x0A"},
        {"&#x0&#x0A;A;", "&#x0\nA;"},
        {"", ""},
        {"no references", "no references"},
    };
    for (const Case& c : cases) {
        std::string body = c.in;
        restore_raw_line_breaks(body);
        EXPECT_EQ(body, c.out) << c.in;
    }
}

TEST(Pb2XmppUtilTest, TextParametersCannotStartALineOfTheirOwn) {
    IMPacketHeader header("msg", IMPacketHeader::kTypeNotify, 1, "1.0");
    set_text_param(header, "addon", "a\r\nuid:666\rb\nc");
    EXPECT_EQ(header.getParam("addon"), "a  uid:666 b c");
    EXPECT_EQ(headerText(header), "msg 1.0 N 1\r\naddon:a  uid:666 b c\r\n");
}

TEST(Pb2XmppUtilTest, CommonHeaderStepsGiveTheseBytes) {
    struct Case {
        const char* label;
        ZTIMProtocol envelope;
        std::string text;
    };
    ZTIMProtocol bare;
    ZTIMProtocol retries;
    retries.set_seq_id(5);
    retries.set_version("3.0");
    retries.set_retry_id("");
    retries.set_retry("1");
    ZTIMProtocol forged;
    forged.set_version("1.0\r\nuid:1");
    forged.set_retry_id("x\r\nmethod:evil");
    const std::vector<Case> cases = {
        {"no seq and no version", bare, "msg  N 0\r\nmethod:m\r\n"},
        {"\"retry\" sorts before \"retry_id\"; an empty retry_id stays", retries,
         "msg 3.0 N 5\r\nmethod:m\r\nretry:1\r\nretry_id:\r\n"},
        {"line breaks in the version and texts", forged,
         "msg 1.0  uid:1 N 0\r\nmethod:m\r\nretry_id:x  method:evil\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        IMPacketHeader header;
        open_header(c.envelope, header, "msg", IMPacketHeader::kTypeNotify, "m");
        EXPECT_EQ(headerText(header), c.text);
    }
    // Without parameters the packet is the first line and the empty line.
    EXPECT_EQ(headerText(IMPacketHeader("msg", IMPacketHeader::kTypeAck, 0, "")) + "\r\n",
              "msg  A 0\r\n\r\n");
}

TEST(Pb2XmppUtilTest, BodyParametersOnlyForABody) {
    IMPacketHeader header;
    set_text_body_params(header, "");
    set_binary_body_params(header, "");
    EXPECT_TRUE(header.params().empty());
    set_text_body_params(header, "<a />");
    EXPECT_EQ(header.getParam("content-type"), "text");
    EXPECT_EQ(header.getParam("content-length"), "5");
    set_binary_body_params(header, std::string("\0\1\2", 3));
    EXPECT_EQ(header.getParam("content-type"), "binary");
    EXPECT_EQ(header.getParam("content-length"), "3");
}

}  // namespace
}  // namespace kocore
