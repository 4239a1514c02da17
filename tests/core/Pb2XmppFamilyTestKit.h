// Shared pieces of the family handler tests of the receive path: an envelope
// of one family and method, and its conversion through the handler table
// into the whole text packet.
#pragma once

#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "ztim.pb.h"

#include <cstdint>
#include <string>

namespace kotest {

// What one handler made of an envelope (its result, body, header and whole text).
struct HandlerOutput {
    int result = -1;
    std::string body;
    std::string text;  // first line, parameter lines, empty line, body
    kocore::IMPacketHeader header;

    bool has(const std::string& name) const { return header.hasParam(name); }
    std::string param(const std::string& name) const { return header.getParam(name); }
};

// Converts `envelope` with the handler that the table holds for
// (`family`, `method`), whatever the envelope itself says.
inline HandlerOutput convertFamily(const ZTIMProtocol& envelope, int32_t family, int32_t method) {
    HandlerOutput out;
    const kocore::Pb2XmppHandler handler =
        kocore::get_pb2xmpp_handler(kocore::pb2xmpp_handler_key(family, method));
    if (!handler) return out;
    out.result = handler(envelope, out.header, out.body);
    out.header.formatToString(out.text);
    out.text += "\r\n" + out.body;
    return out;
}

}  // namespace kotest
