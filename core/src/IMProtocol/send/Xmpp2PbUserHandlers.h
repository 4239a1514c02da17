// The text-to-envelope handlers of the timestamp family (command "timestamp":
// the server's list timestamps) and the user family (command "user": account
// queries and settings, per-user data items, batch packets), and the user
// family's two name maps. Stateless and safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include "IMProtocol/send/Xml2PbElementReader.h"

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "timestamp_user_r", "timestamp_user_a".
int xmpp2pb_timestamp_user_R(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
int xmpp2pb_timestamp_user_A(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
// "user_query_r", "user_query_a".
int xmpp2pb_user_query_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check);
int xmpp2pb_user_query_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check);
// "user_set_r", "user_set_a".
int xmpp2pb_user_set_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                       bool check);
int xmpp2pb_user_set_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                       bool check);
// "user_get_data_r", "user_get_data_a".
int xmpp2pb_user_get_data_R(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check);
int xmpp2pb_user_get_data_A(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check);
// "user_batch_notify_n", "user_batch_request_r": the body as opaque bytes.
int xmpp2pb_user_batch_N(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check);
int xmpp2pb_user_batch_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                         bool check);

// Account field names of a query ("nickname" -> FamilyUser::NICKNAME), and
// data item names of get_data, dotted ("roaming.switcher" ->
// FamilyUser::ROAMING_SWITCHER). Built on first use, then only read.
const Xml2PbNameMap& xmpp2pb_user_field_type_map();
const Xml2PbNameMap& xmpp2pb_user_data_field_type_map();

// What the two families' readers report about their tables; empty when the
// tables match the schema.
std::vector<std::string> xmpp2pb_user_reader_problems();

}  // namespace kocore
