// The envelope-to-text handlers of the query family: latest contacts,
// offline messages and their count, message differences of one chat or of
// many, last messages, list changes with their nested latest messages, and
// operation lists. Each writes the packet "query"; stateless, safe from any
// thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

int pb2xmpp_query_get_latest_contacts_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body);
int pb2xmpp_query_get_latest_contacts_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body);
int pb2xmpp_query_get_offline_msg_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_get_offline_msg_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_offline_msg_count_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_query_offline_msg_count_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_query_get_diff_msgs_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_get_diff_msgs_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_get_last_messages_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_query_get_last_messages_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
// "offline_msg_notify": the common parameters only, whatever the header holds.
int pb2xmpp_query_offline_msg_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_get_list_change_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_get_list_change_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_batch_get_diff_msgs_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body);
int pb2xmpp_query_batch_get_diff_msgs_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                        std::string& body);
int pb2xmpp_query_get_op_list_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_query_get_op_list_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
