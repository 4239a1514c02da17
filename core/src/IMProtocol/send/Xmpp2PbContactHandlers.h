// The text-to-envelope handlers of the contact family (command "contact"):
// the contact query, its answer with the contact records, and the notice
// that one contact's data changed. Each fills `family_contact` of the
// envelope; the handler table lists them under their keys. Stateless and
// safe from any thread.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include "IMProtocol/send/Xml2PbElementReader.h"

#include <string>
#include <vector>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// "contact_query_r", "contact_query_a".
int xmpp2pb_contact_query_R(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check);
int xmpp2pb_contact_query_A(const IMPacketHeader& header, const char* body, int bodyLen,
                            ZTIMProtocol& envelope, bool check);
// "contact_notify_n".
int xmpp2pb_contact_contact_N(const IMPacketHeader& header, const char* body, int bodyLen,
                              ZTIMProtocol& envelope, bool check);

// The contact field names a query asks for ("status", "nickname", ...), each
// the lower-case name of its FamilyContact.FieldType value; built once.
const Xml2PbNameMap& xmpp2pb_contact_field_type_map();

// What the family's tables report against the schema; empty when they match.
std::vector<std::string> xmpp2pb_contact_reader_problems();

}  // namespace kocore
