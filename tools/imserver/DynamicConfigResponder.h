// DynamicConfigResponder: the loopback IM server's answer to the client's
// request for its dynamic configuration ("config" "get_dynamic_config"), sent
// as a protocol-buffer envelope as the server does while conversion is on:
// the request's sequence number and version, code 200, the tag and settings
// it was given.
//
//   server.setFallbackResponder(dynamicConfigResponder("v2", config));
#pragma once

#include "ImServer.h"

#include "ztim.pb.h"

#include <string>

namespace ko::imserver {

// Answers a request that arrives as an envelope (family CONFIG, method
// GET_DYNAMIC_CONFIG_REQ) or as the text packet "config" R with the method
// "get_dynamic_config"; every other frame goes unanswered, so it serves as a
// fallback beside the word responders. Runs on the server's I/O thread.
ImServer::Responder dynamicConfigResponder(std::string ctag,
                                           FamilyConfig::GetDynamicConfigAck::Config config);

}  // namespace ko::imserver
