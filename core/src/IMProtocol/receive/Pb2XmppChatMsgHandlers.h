// The envelope-to-text handlers of the chat message: the server's push of a
// new message ("msg_notify"), its synchronisation to this client ("msg_sync")
// and the request form of a message ("msg_request"). Each writes the packet
// "msg" with the message's ids and addressing as header parameters and its
// contents as the one-line message body. Stateless, safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// Family MSG, method MSG_NOTIFY: kind N, method word "msg_notify".
int pb2xmpp_msg_msg_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// Family MSG, method MSG_SYNC_NOTIFY: kind N, method word "msg_sync".
int pb2xmpp_msg_msg_sync_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// Family MSG, method MSG_REQUEST_REQ: kind R, method word "msg_request".
int pb2xmpp_msg_msg_request_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
