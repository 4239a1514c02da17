// The text-to-envelope handlers of the friend and group families (commands
// "friend" and "group"): the friend list, paged or whole, a contact's type,
// the group list, one group's details with its managers, and a group's
// message scheme. Each fills `family_friend` or `family_group` of the
// envelope; the handler table lists them under their keys. Stateless and
// safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "friend_get_multi_friend_r", "friend_get_multi_friend_a".
int xmpp2pb_friend_get_multi_friend_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
int xmpp2pb_friend_get_multi_friend_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "friend_get_friend_r", "friend_get_friend_a".
int xmpp2pb_friend_get_friend_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check);
int xmpp2pb_friend_get_friend_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check);
// "friend_q_type_r", "friend_q_type_a".
int xmpp2pb_friend_q_type_R(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check);
int xmpp2pb_friend_q_type_A(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check);
// "group_get_list_r", "group_get_list_a".
int xmpp2pb_group_get_list_R(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
int xmpp2pb_group_get_list_A(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
// "group_get_r", "group_get_a".
int xmpp2pb_group_get_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                        bool check);
int xmpp2pb_group_get_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                        bool check);
// "group_get_msg_scheme_r", "group_get_msg_scheme_a".
int xmpp2pb_group_get_msg_scheme_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                   ZTIMProtocol& envelope, bool check);
int xmpp2pb_group_get_msg_scheme_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                   ZTIMProtocol& envelope, bool check);

// What the two families' tables report against the schema; empty when they match.
std::vector<std::string> xmpp2pb_friend_group_reader_problems();

}  // namespace kocore
