// The text-to-envelope handlers of the config family (command "config": the
// dynamic client configuration), the cm family (command "cm": the typ request
// and its answer) and the conntest family (command "conntest": the TU notice
// with an opaque body). Stateless and safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "config_get_dynamic_config_r", "config_get_dynamic_config_a".
int xmpp2pb_config_get_dynamic_config_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check);
int xmpp2pb_config_get_dynamic_config_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check);
// "cm_typ_r", "cm_typ_a".
int xmpp2pb_cm_typ_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                     bool check);
int xmpp2pb_cm_typ_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                     bool check);
// "conntest_tu_n".
int xmpp2pb_conntest_tu_N(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                          bool check);

// What the three families' readers report about their tables; empty when the
// tables match the schema.
std::vector<std::string> xmpp2pb_config_reader_problems();

}  // namespace kocore
