// The text-to-envelope handlers of the topic family (command "topic"): on
// one topic, deleting members, creating, reading and renaming it, its members
// and message scheme, and their notices; over many, the latest topics, all
// topic ids, the batch reads, and the server's modification notice. Each
// fills `family_topic` of the envelope; the handler table lists them under
// their keys. Stateless and safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "topic_delete_member_r".
int xmpp2pb_topic_delete_member_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check);
// "topic_delete_member_a".
int xmpp2pb_topic_delete_member_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check);
// "topic_delete_member_notify_n".
int xmpp2pb_topic_delete_member_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                  ZTIMProtocol& envelope, bool check);
// "topic_create_r".
int xmpp2pb_topic_create_R(const IMPacketHeader& header, const char* body, int bodyLen,
                           ZTIMProtocol& envelope, bool check);
// "topic_create_a".
int xmpp2pb_topic_create_A(const IMPacketHeader& header, const char* body, int bodyLen,
                           ZTIMProtocol& envelope, bool check);
// "topic_get_r".
int xmpp2pb_topic_get_R(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                        bool check);
// "topic_get_a".
int xmpp2pb_topic_get_A(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                        bool check);
// "topic_set_info_r".
int xmpp2pb_topic_set_info_R(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
// "topic_set_info_a".
int xmpp2pb_topic_set_info_A(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
// "topic_set_info_notify_n".
int xmpp2pb_topic_set_info_notify_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check);
// "topic_get_member_r".
int xmpp2pb_topic_get_member_R(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check);
// "topic_get_member_a".
int xmpp2pb_topic_get_member_A(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check);
// "topic_get_msg_scheme_r".
int xmpp2pb_topic_get_msg_scheme_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                   ZTIMProtocol& envelope, bool check);
// "topic_get_msg_scheme_a".
int xmpp2pb_topic_get_msg_scheme_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                   ZTIMProtocol& envelope, bool check);
// "topic_set_msg_scheme_r".
int xmpp2pb_topic_set_msg_scheme_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                   ZTIMProtocol& envelope, bool check);
// "topic_set_msg_scheme_a".
int xmpp2pb_topic_set_msg_scheme_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                   ZTIMProtocol& envelope, bool check);
// "topic_personal_notify_n".
int xmpp2pb_topic_personal_notify_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                    ZTIMProtocol& envelope, bool check);
// "topic_get_latest_topics_r".
int xmpp2pb_topic_get_latest_topics_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "topic_get_latest_topics_a".
int xmpp2pb_topic_get_latest_topics_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "topic_get_all_topic_ids_r".
int xmpp2pb_topic_get_all_topic_ids_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "topic_get_all_topic_ids_a".
int xmpp2pb_topic_get_all_topic_ids_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "topic_batch_get_r".
int xmpp2pb_topic_batch_get_R(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check);
// "topic_batch_get_a".
int xmpp2pb_topic_batch_get_A(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check);
// "topic_server_modify_info_notify_n".
int xmpp2pb_topic_server_modify_info_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                       ZTIMProtocol& envelope, bool check);
// "topic_batch_get_members_r".
int xmpp2pb_topic_batch_get_members_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "topic_batch_get_members_a".
int xmpp2pb_topic_batch_get_members_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                      ZTIMProtocol& envelope, bool check);
// "topic_batch_get_msg_scheme_r".
int xmpp2pb_topic_batch_get_msg_scheme_R(const IMPacketHeader& header, const char* body, int bodyLen,
                                         ZTIMProtocol& envelope, bool check);
// "topic_batch_get_msg_scheme_a".
int xmpp2pb_topic_batch_get_msg_scheme_A(const IMPacketHeader& header, const char* body, int bodyLen,
                                         ZTIMProtocol& envelope, bool check);

// What the family's table reports against the schema; empty when it matches.
std::vector<std::string> xmpp2pb_topic_reader_problems();

}  // namespace kocore
