// The envelope-to-text handlers of the friend family (command "friend": the
// friend list paged by team or in one go, and one person's friend type) and
// of the group family (command "group": the group list, one group's details
// with its managers, a group's message scheme). Requests and the friend type
// answer carry header parameters only; the list and detail answers carry an
// XML body. Stateless, safe from any thread; every handler returns 0.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

int pb2xmpp_friend_get_multi_friend_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_friend_get_multi_friend_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_friend_get_friend_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_friend_get_friend_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_friend_q_type_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_friend_q_type_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

int pb2xmpp_group_get_list_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_group_get_list_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_group_get_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_group_get_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_group_get_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_group_get_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
