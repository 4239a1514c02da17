// The envelope-to-text handlers of the cm family (the "typ" request and its
// acknowledgement, header parameters only) and of the conntest family (the
// "TU" notice, whose opaque bytes pass on as a binary body). None of them
// reads meaning into what it copies. Stateless, safe from any thread; every
// handler returns 0.
//
// Thread affinity: none; stateless handlers, safe from any thread.
#pragma once

#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// Family CM, method TYP_REQ: kind R, "typ".
int pb2xmpp_cm_typ_R(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// Family CM, method TYP_ACK: kind A, "typ".
int pb2xmpp_cm_typ_A(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);
// Family CONNTEST, method TU_NOTIFY: kind N, "TU"; the bytes as the body.
int pb2xmpp_conntest_tu_N(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

}  // namespace kocore
