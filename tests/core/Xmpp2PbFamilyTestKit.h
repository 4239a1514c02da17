// Shared steps of the families' handler tests: a text packet of any command,
// a conversion through the handler table exactly as the send path runs it
// (body after the parsed header, one NUL after the packet), comparison with
// a text-form golden, the wire bytes of a message, and test data files.
#pragma once

#include "IMProtocol/convert/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "util/Base64Code.h"

#include "ztim.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kocore::familytest {

// "<command> 1.0 <kind> 7", the method (when not empty), `params` (header
// lines each ending in CRLF), a content-length for a non-empty body, the
// empty line and the body.
inline std::string packet(const std::string& command, const std::string& kind, const std::string& method,
                          const std::string& params = "", const std::string& body = "") {
    std::string text = command + " 1.0 " + kind + " 7\r\n";
    if (!method.empty()) text += "method:" + method + "\r\n";
    text += params;
    if (!body.empty()) text += "content-length:" + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

struct Converted {
    int rc = 99;
    ZTIMProtocol envelope;
};

// Runs the table's handler of `text` on its body; `bodyLen` overrides the
// body length when given.
inline Converted convert(const std::string& text, bool check = true, std::optional<int> bodyLen = {}) {
    Converted result;
    IMPacketHeader header;
    unsigned consumed = 0;
    const std::string buffer = text + '\0';
    EXPECT_EQ(header.parse(buffer.data(), static_cast<unsigned>(text.size()), consumed), 0) << text;
    std::string kind;
    IMPacketHeader::formatType(header.type(), kind);
    const Xmpp2PbHandler handler = get_xmpp2pb_handler(header.command(), header.getParam("method"), kind);
    EXPECT_NE(handler, nullptr) << text;
    if (!handler) return result;
    const int length = bodyLen.value_or(static_cast<int>(text.size() - consumed));
    result.rc =
        handler(header, length == 0 ? nullptr : buffer.data() + consumed, length, result.envelope, check);
    return result;
}

// Expects `actual` to equal the message written in text form; reports only
// the fields that differ.
template <class Message>
void expectMessage(const Message& actual, const std::string& expectedText) {
    Message expected;
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(expectedText, &expected)) << expectedText;
    std::string differences;
    google::protobuf::util::MessageDifferencer differencer;
    differencer.ReportDifferencesToString(&differences);
    EXPECT_TRUE(differencer.Compare(expected, actual)) << differences;
}

// The message's wire encoding as upper-case hex bytes separated by spaces.
inline std::string wireHex(const google::protobuf::MessageLite& message) {
    const std::string bytes = message.SerializePartialAsString();
    std::string hex;
    char byte[4];
    for (unsigned char c : bytes) {
        std::snprintf(byte, sizeof byte, "%02X", c);
        if (!hex.empty()) hex += ' ';
        hex += byte;
    }
    return hex;
}

// The elements of a repeated field as a vector, for matchers and equality.
template <class T, class Repeated>
std::vector<T> valuesOf(const Repeated& list) {
    return std::vector<T>(list.begin(), list.end());
}

inline std::string dataFile(const std::string& name) {
    std::ifstream in(std::string(KO_TEST_DATA_DIR) + "/xmpp2pb/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string base64(const std::string& bytes) {
    Base64Code coder;
    int length = static_cast<int>(bytes.size());
    const char* encoded = coder.Base64Encode(bytes.data(), length);
    return std::string(encoded, static_cast<std::size_t>(length));
}

}  // namespace kocore::familytest
