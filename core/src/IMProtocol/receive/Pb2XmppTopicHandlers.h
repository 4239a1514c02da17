// The envelope-to-text handlers of the topic family (command "topic"), the
// discussion groups: removing members and its notice, creating a topic,
// reading and changing its information, its member list and message scheme,
// the personal and server notices, the latest topics, all topic ids and the
// batch reads. One handler per method and kind, each named after its row of
// the handler table. Stateless, safe from any thread; every handler returns 0.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

int pb2xmpp_topic_delete_member_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_delete_member_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_delete_member_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_create_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_create_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_set_info_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_set_info_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_set_info_notify_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_member_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_member_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_set_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_set_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_personal_notify_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_get_latest_topics_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_topic_get_latest_topics_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_topic_get_all_topic_ids_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_topic_get_all_topic_ids_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_topic_batch_get_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_batch_get_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
int pb2xmpp_topic_server_modify_info_N(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                       std::string& body);
int pb2xmpp_topic_batch_get_members_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_topic_batch_get_members_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                      std::string& body);
int pb2xmpp_topic_batch_get_msg_scheme_R(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                         std::string& body);
int pb2xmpp_topic_batch_get_msg_scheme_A(const ZTIMProtocol& envelope, IMPacketHeader& header,
                                         std::string& body);

}  // namespace kocore
