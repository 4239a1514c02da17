// The table of text-to-envelope handlers: one plain function per conversion
// key. A key is the command word, the value of the header parameter "method"
// and the packet-type letter, joined by "_" and lower-cased
// ("msg_msg_request_r").
//
// The families' handlers are built into the table; registration adds more at
// run time (tests, and code paths not yet covered by a family). The table is
// filled before packets flow and only read afterwards: lookups take no lock,
// so register and unregister only while no conversion runs on another thread.
//
// Thread affinity: lookups from any thread without a lock; register and
// unregister only while no conversion runs on another thread.
#pragma once

#include <string>
#include <utility>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// Results of a handler, of the nested entry's building blocks and of the body
// helpers. A handler stops at its first failure; the packet then goes as text.
enum Xmpp2PbResult : int {
    kXmpp2PbOk = 0,
    kXmpp2PbNegativeLength = -1,  // negative body length (any check flag)
    kXmpp2PbUnknownName = -2,     // a name missing from a handler's name map (any check flag)
    kXmpp2PbHeaderCheck = -3,     // a header parameter the handler did not consume (check flag)
    kXmpp2PbChildCheck = -4,      // an element has child elements left unconverted (check flag)
    kXmpp2PbAttributeCheck = -5,  // an element has attributes left unread (check flag)
    kXmpp2PbBadXml = -7,          // the body is not one well-formed XML document (any check flag)
};

// Fills `envelope` (empty on entry) from one text packet. `body` points at the
// first body byte and is null exactly when bodyLen is 0; the body may hold a NUL
// byte before bodyLen, which ends it. With `check` set the handler fails on
// anything in the packet that it does not carry into the envelope.
using Xmpp2PbHandler = int (*)(const IMPacketHeader& header, const char* body, int bodyLen,
                               ZTIMProtocol& envelope, bool check);

// The handler of `key` (compared after lower-casing ASCII letters), or null.
Xmpp2PbHandler get_xmpp2pb_handler(const std::string& key);
// The same for the key joined from its three parts.
Xmpp2PbHandler get_xmpp2pb_handler(const std::string& command, const std::string& method,
                                   const std::string& kind);

// Adds `handler` under the lower-cased `key`. False (and nothing changes) when
// the key already has a handler or either argument is empty.
bool register_xmpp2pb_handler(const std::string& key, Xmpp2PbHandler handler);
// Removes the handler of the lower-cased `key`; false when there was none.
bool unregister_xmpp2pb_handler(const std::string& key);

// Holds one registration for its lifetime; ok() tells whether it took.
class Xmpp2PbHandlerRegistration {
public:
    Xmpp2PbHandlerRegistration(std::string key, Xmpp2PbHandler handler)
        : m_key(std::move(key)), m_ok(register_xmpp2pb_handler(m_key, handler)) {}
    ~Xmpp2PbHandlerRegistration() {
        if (m_ok) unregister_xmpp2pb_handler(m_key);
    }
    Xmpp2PbHandlerRegistration(const Xmpp2PbHandlerRegistration&) = delete;
    Xmpp2PbHandlerRegistration& operator=(const Xmpp2PbHandlerRegistration&) = delete;

    bool ok() const { return m_ok; }

private:
    std::string m_key;
    bool m_ok;
};

}  // namespace kocore
