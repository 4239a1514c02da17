// The text-to-envelope handlers of the query family (command "query"): how
// the client catches up on conversations and messages, from latest contacts
// to the list change answer, whose latest messages travel as nested
// envelopes. Stateless and safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "query_get_latest_contacts_r", "query_get_latest_contacts_a".
int xmpp2pb_query_get_latest_contacts_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_get_latest_contacts_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check);
// "query_get_offline_msg_r", "query_get_offline_msg_a".
int xmpp2pb_query_get_offline_msg_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_get_offline_msg_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check);
// "query_offline_msg_count_r", "query_offline_msg_count_a".
int xmpp2pb_query_offline_msg_count_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_offline_msg_count_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "query_get_diff_msgs_r", "query_get_diff_msgs_a".
int xmpp2pb_query_get_diff_msgs_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_get_diff_msgs_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check);
// "query_get_last_messages_r", "query_get_last_messages_a".
int xmpp2pb_query_get_last_messages_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_get_last_messages_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "query_offline_msg_notify_n".
int xmpp2pb_query_offline_msg_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check);
// "query_get_list_change_r", "query_get_list_change_a".
int xmpp2pb_query_get_list_change_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_get_list_change_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check);
// "query_batch_get_diff_msgs_r", "query_batch_get_diff_msgs_a".
int xmpp2pb_query_batch_get_diff_msgs_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_batch_get_diff_msgs_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                        ZTIMProtocol& envelope, bool check);
// "query_get_op_list_r", "query_get_op_list_a".
int xmpp2pb_query_get_op_list_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check);
int xmpp2pb_query_get_op_list_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                ZTIMProtocol& envelope, bool check);

// What the family's readers report about their tables; empty when the tables
// match the schema.
std::vector<std::string> xmpp2pb_query_reader_problems();

}  // namespace kocore
