// The text-to-envelope handlers of the message family (command "msg"): read
// receipts, acknowledgement notices, chat messages (request, its answer, the
// sync notice and the notice) and withdrawals. Each fills `family_msg` of the
// envelope; the handler table lists them under their keys. Stateless and safe
// from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "msg_msg_read_ack_r", "msg_msg_read_ack_a", "msg_msg_read_ack_notify_n".
int xmpp2pb_msg_msg_read_ack_R(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check);
int xmpp2pb_msg_msg_read_ack_A(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check);
int xmpp2pb_msg_msg_read_ack_N(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check);
// "msg_msg_ack_notify_n".
int xmpp2pb_msg_msg_ack_notify_N(const IMPacketHeader& header, const char* body, int bodyLen,
                                 ZTIMProtocol& envelope, bool check);
// "msg_msg_request_r", "msg_msg_request_a".
int xmpp2pb_msg_msg_request_R(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check);
int xmpp2pb_msg_msg_request_A(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check);
// "msg_msg_sync_n", "msg_msg_notify_n".
int xmpp2pb_msg_msg_sync_N(const IMPacketHeader& header, const char* body, int bodyLen,
                           ZTIMProtocol& envelope, bool check);
int xmpp2pb_msg_msg_N(const IMPacketHeader& header, const char* body, int bodyLen, ZTIMProtocol& envelope,
                      bool check);
// "msg_msg_cancel_r", "msg_msg_cancel_a", "msg_msg_cancel_notify_n".
int xmpp2pb_msg_msg_cancel_R(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
int xmpp2pb_msg_msg_cancel_A(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);
int xmpp2pb_msg_msg_cancel_N(const IMPacketHeader& header, const char* body, int bodyLen,
                             ZTIMProtocol& envelope, bool check);

// What the family's element readers report about their own tables (rules
// that name no field); empty when the tables match the schema.
std::vector<std::string> xmpp2pb_msg_reader_problems();

}  // namespace kocore
