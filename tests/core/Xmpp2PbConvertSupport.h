// Test helpers for the text-to-envelope handlers: text packets built from
// their parts, a conversion through the handler table as the send path runs
// it, the send path's converter entry itself, and comparison of a message with its expected text form that
// reports only the fields that differ.
#pragma once

#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/convert/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "util/KoCoreMemory.h"

#include "ztim.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace kotest {

// A text packet: first line "<command> 1.0 <kind> 7", "method", the further
// header lines `params` (each ending in CRLF), the empty line and the body.
inline std::string xmppPacket(const std::string& command, const std::string& kind, const std::string& method,
                              const std::string& params = "", const std::string& body = "") {
    return command + " 1.0 " + kind + " 7\r\nmethod:" + method + "\r\n" + params + "\r\n" + body;
}

struct Xmpp2PbConverted {
    int rc = 99;
    ZTIMProtocol envelope;
};

// Runs the table's handler for `packet` on everything after its header, as
// the send path does (the buffer holds a NUL after the packet); `bodyLen`
// overrides the body length when given.
inline Xmpp2PbConverted xmpp2pbConvert(const std::string& packet, bool check = true,
                                       std::optional<int> bodyLen = {}) {
    Xmpp2PbConverted result;
    kocore::IMPacketHeader header;
    unsigned consumed = 0;
    const std::string buffer = packet + '\0';
    EXPECT_EQ(header.parse(buffer.data(), static_cast<unsigned>(packet.size()), consumed), 0) << packet;
    std::string kind;
    kocore::IMPacketHeader::formatType(header.type(), kind);
    const kocore::Xmpp2PbHandler handler =
        kocore::get_xmpp2pb_handler(header.command(), header.getParam("method"), kind);
    EXPECT_NE(handler, nullptr) << packet;
    if (!handler) return result;
    const int length = bodyLen.value_or(static_cast<int>(packet.size() - consumed));
    result.rc =
        handler(header, length == 0 ? nullptr : buffer.data() + consumed, length, result.envelope, check);
    return result;
}

// What the send path's converter entry does with `packet`: true when it goes
// as an envelope, which then fills `envelope` when given.
inline bool xmpp2pbSend(const std::string& packet, ZTIMProtocol* envelope = nullptr) {
    const std::string buffer = packet + '\0';
    unsigned char* out = nullptr;
    int outLen = 0;
    if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<int>(packet.size()), &out, outLen))
        return false;
    const bool parsed = !envelope || envelope->ParseFromArray(out, outLen);
    kocore::RecordFreeFunction(out);
    EXPECT_TRUE(parsed);
    return parsed;
}

// Expects `actual` to equal the message that `expectedText` (text format)
// describes; the failure lists the differing fields.
inline void expectPbText(const google::protobuf::Message& actual, const std::string& expectedText) {
    std::unique_ptr<google::protobuf::Message> expected(actual.New());
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(expectedText, expected.get())) << expectedText;
    std::string differences;
    google::protobuf::util::MessageDifferencer differencer;
    differencer.ReportDifferencesToString(&differences);
    EXPECT_TRUE(differencer.Compare(*expected, actual)) << differences;
}

}  // namespace kotest
