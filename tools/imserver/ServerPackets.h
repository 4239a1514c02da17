// ServerPackets: the text packets the loopback IM server reads and writes.
//
// A request from the client: "<command> <version> R <seq>" and "key:value"
// lines ended by LF or CR LF, an empty line, then the body. An answer:
// "<command> <version> A <seq>" with "method" and "code" lines; a
// notification has the type letter N. Answers and notifications end their
// lines with CR LF, as the server always has.
#pragma once

#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ko::imserver {

// One parsed request: its header (names lower case, values trimmed) and body.
struct ServerRequest {
    kocore::IMPacketHeader header;
    std::string body;

    // Empty when the text has no valid first line or a header line without a name.
    static std::optional<ServerRequest> parse(const std::string& packet);

    const std::string& method() const { return header.getParam("method"); }
    const std::string& param(const std::string& name) const { return header.getParam(name); }
};

namespace ServerPackets {

using Params = std::map<std::string, std::string>;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// One empty XML element with `attributes` in the given order, values escaped.
std::string element(const std::string& name, const Attributes& attributes);
// The same element holding `inner` (XML text: elements or character data).
std::string element(const std::string& name, const Attributes& attributes, const std::string& inner);

// The answer to `request`: same command, version and sequence number, type A,
// "method" as the request's, "code", then `params`; "content-length" and
// "content-type" when there is a body.
std::string answer(const ServerRequest& request, int code, const Params& params = {},
                   const std::string& body = {});
// A packet of type N (sequence 0) with "method", `params` and `body`.
std::string notification(const std::string& command, const std::string& version, const std::string& method,
                         const Params& params = {}, const std::string& body = {});

// The forced logout the client reads as "login" "kickout" N.
std::string kickout(const std::string& reason, const std::string& fromPlat = {},
                    const std::string& clearAcc = {});
// The "user" "query" answer carrying the user key (sequence `seq`, code 200).
std::string userQuery(uint32_t seq, const std::string& key);
// The "user" "batch_notify" N notification: its body is each entry (one
// protocol-buffer envelope) behind a 32-bit little-endian length.
std::string batchNotify(const std::vector<std::string>& entries);

}  // namespace ServerPackets
}  // namespace ko::imserver
