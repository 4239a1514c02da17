// The envelope-to-text handlers of the contact family (command "contact"):
// the query of chosen attributes of a set of contacts, its answer with one
// record per contact, and the notice of one contact's changed status and
// profile (method word "notify"). Stateless, safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// Kind R, "query". Returns kPb2XmppUnknownName when the query asks for a
// field that has no name (the packet is then dropped).
int pb2xmpp_contact_query_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// Kind A, "query": always a `contact_set` body.
int pb2xmpp_contact_query_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// Kind N, "notify": a `contact` body when the notice carries one.
int pb2xmpp_contact_contact_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
