// Shared steps of the text-to-envelope handlers' tests: a text packet of any
// command, a conversion through the handler table exactly as the send path
// runs it (body after the parsed header, one NUL after the packet), the send
// path's converter entry itself, comparison with a text-form golden that
// reports only the fields that differ, the wire bytes of a message, and test
// data files.
#pragma once

#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "PbTestSupport.h"
#include "support/TestEnvironment.h"
#include "util/Base64Code.h"
#include "util/KoCoreMemory.h"

#include "ztim.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kocore::familytest {

// "<command> 1.0 <kind> 7", the method (when not empty), `params` (header
// lines each ending in CRLF), the empty line and the body, with no
// content-length: the handler table takes whatever follows the header.
inline std::string unsizedPacket(const std::string& command, const std::string& kind,
                                 const std::string& method, const std::string& params = "",
                                 const std::string& body = "") {
    std::string text = command + " 1.0 " + kind + " 7\r\n";
    if (!method.empty()) text += "method:" + method + "\r\n";
    return text + params + "\r\n" + body;
}

// The same with a content-length for a non-empty body, as a client writes it.
inline std::string packet(const std::string& command, const std::string& kind, const std::string& method,
                          const std::string& params = "", const std::string& body = "") {
    const std::string length = body.empty() ? "" : "content-length:" + std::to_string(body.size()) + "\r\n";
    return unsizedPacket(command, kind, method, params + length, body);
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

// What the send path's converter entry does with `text`: true when it goes
// as an envelope, which then fills `envelope` when given.
inline bool sendsAsEnvelope(const std::string& text, ZTIMProtocol* envelope = nullptr) {
    const std::string buffer = text + '\0';
    unsigned char* out = nullptr;
    int outLen = 0;
    if (!ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<int>(text.size()),
                        &out, outLen))
        return false;
    const bool parsed = !envelope || envelope->ParseFromArray(out, outLen);
    RecordFreeFunction(out);
    EXPECT_TRUE(parsed);
    return parsed;
}

// Expects `actual` to equal the message of its type written in text form;
// reports only the fields that differ.
inline void expectMessage(const google::protobuf::Message& actual, const std::string& expectedText) {
    std::unique_ptr<google::protobuf::Message> expected(actual.New());
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(expectedText, expected.get())) << expectedText;
    std::string differences;
    google::protobuf::util::MessageDifferencer differencer;
    differencer.ReportDifferencesToString(&differences);
    EXPECT_TRUE(differencer.Compare(*expected, actual)) << differences;
}

// The message's wire encoding as upper-case hex bytes separated by spaces.
inline std::string wireHex(const google::protobuf::MessageLite& message) {
    return kotest::toHex(message.SerializePartialAsString());
}

// The elements of a repeated field as a vector, for matchers and equality.
template <class T, class Repeated>
std::vector<T> valuesOf(const Repeated& list) {
    return std::vector<T>(list.begin(), list.end());
}

inline std::string dataFile(const std::string& name) {
    std::ifstream in(kotest::sourcePath("tests/data/xmpp2pb/") + name, std::ios::binary);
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
