// The table of envelope-to-text handlers: one plain function per family and
// method of the protocol. The key of an envelope is its `family_type` in the
// upper 32 bits and the method type of its family message in the lower 32
// bits; a method type of -1 (a family type outside the protocol's families)
// is widened with its sign and so matches no key.
//
// The families' handlers are built into the table; registration adds more at
// run time (tests, and families not yet converted). The table is filled before
// packets flow and only read afterwards: lookups take no lock, so register and
// unregister only while no conversion runs on another thread.
#pragma once

#include <cstdint>
#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// Results of a handler. The entry only tells zero from non-zero: any failure
// drops the packet.
enum Pb2XmppResult : int {
    kPb2XmppOk = 0,
    kPb2XmppUnknownName = -2,  // an enumeration value missing from a name table
    kPb2XmppBadBody = -6,      // the parts of a message body do not fit together
};

// Fills `header` and `body` (both empty on entry) from one envelope. A handler
// that fails may leave them half filled; the caller discards both.
using Pb2XmppHandler = int (*)(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

// The key of a family type and method type, as the table orders them.
constexpr uint64_t pb2xmpp_handler_key(int32_t familyType, int32_t methodType) {
    return static_cast<uint64_t>(static_cast<uint32_t>(familyType)) << 32 |
           static_cast<uint64_t>(static_cast<int64_t>(methodType));
}

// The handler for the envelope's family and method, or null.
Pb2XmppHandler get_pb2xmpp_handler(const ZTIMProtocol& envelope);
// The handler of one key, or null.
Pb2XmppHandler get_pb2xmpp_handler(uint64_t key);

// Adds `handler` under `key`. False (and nothing changes) when the key already
// has a handler or the handler is null.
bool register_pb2xmpp_handler(uint64_t key, Pb2XmppHandler handler);
// Removes the handler of `key`; false when there was none.
bool unregister_pb2xmpp_handler(uint64_t key);

// Holds one registration for its lifetime; ok() tells whether it took.
class Pb2XmppHandlerRegistration {
public:
    Pb2XmppHandlerRegistration(int32_t familyType, int32_t methodType, Pb2XmppHandler handler)
        : m_key(pb2xmpp_handler_key(familyType, methodType)),
          m_ok(register_pb2xmpp_handler(m_key, handler)) {}
    ~Pb2XmppHandlerRegistration() {
        if (m_ok) unregister_pb2xmpp_handler(m_key);
    }
    Pb2XmppHandlerRegistration(const Pb2XmppHandlerRegistration&) = delete;
    Pb2XmppHandlerRegistration& operator=(const Pb2XmppHandlerRegistration&) = delete;

    bool ok() const { return m_ok; }

private:
    uint64_t m_key;
    bool m_ok;
};

}  // namespace kocore
