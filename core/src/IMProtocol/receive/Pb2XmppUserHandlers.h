// The envelope-to-text handlers of the timestamp and user families: list
// time stamps, account queries and changes, per-user data items, and the two
// batch packets, whose body passes through as binary. Stateless, safe from
// any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// Family TIMESTAMP: kind R / A, command "timestamp", method "user".
int pb2xmpp_timestamp_user_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_timestamp_user_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

// Family USER, command "user". The query request and both get_data handlers
// return kPb2XmppUnknownName for an enumeration value without a name.
int pb2xmpp_user_query_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_user_query_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_user_set_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_user_set_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_user_get_data_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_user_get_data_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// "batch_notify" N: the body is the run of length-prefixed envelopes that the
// receive path then splits (see BatchNotifySplit.h).
int pb2xmpp_user_batch_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// "batch_request" R.
int pb2xmpp_user_batch_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
