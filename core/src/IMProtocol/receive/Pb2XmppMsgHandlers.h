// The envelope-to-text handlers of the message family that carry no message
// content: read acknowledgements, the acknowledgement notice, the server's
// answer to a sent message and recalls, whose notice nests the recalled
// packets. Each writes the packet "msg"; stateless, safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// MSG_READ_ACK_REQ: kind R, "msg_read_ack", body `msg_read_ack` of `ack`.
int pb2xmpp_msg_msg_read_ack_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_READ_ACK_ACK: kind A, "msg_read_ack", "code" only.
int pb2xmpp_msg_msg_read_ack_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_READ_ACK_NOTIFY: kind N, "msg_read_ack_notify", body `msg_read_ack` of `ack`.
int pb2xmpp_msg_msg_read_ack_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_ACK_NOTIFY_NOTIFY: kind N, "msg_ack_notify", body `acks` of `ack`.
int pb2xmpp_msg_msg_ack_notify_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_REQUEST_ACK: kind A, "msg_request", header parameters only.
int pb2xmpp_msg_msg_request_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_CANCEL_REQ: kind R, "msg_cancel", body `msg_cancel` of `cancel`.
int pb2xmpp_msg_msg_cancel_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_CANCEL_ACK: kind A, "msg_cancel", "code" only.
int pb2xmpp_msg_msg_cancel_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// MSG_CANCEL_NOTIFY: kind N, "msg_cancel_notify", body `msg_cancel` of
// `cancel`, each holding its recalled packets Base64-encoded.
int pb2xmpp_msg_msg_cancel_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
