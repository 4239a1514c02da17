// The envelope-to-text handlers of the config family: the client's request
// for the server's dynamic configuration and its answer. Each writes the
// packet "config" with the method "get_dynamic_config"; stateless, safe from
// any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// GET_DYNAMIC_CONFIG_REQ: kind R, "uid" and "ctag", no body.
int pb2xmpp_config_get_dynamic_config_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body);
// GET_DYNAMIC_CONFIG_ACK: kind A, "code" and "ctag", the `config` body when
// the answer carries one.
int pb2xmpp_config_get_dynamic_config_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body);

}  // namespace kocore
