// The table of envelope-to-text handlers: one plain function per family and
// method of the protocol. The key of an envelope is its `family_type` in the
// upper 32 bits and the method type of its family message in the lower 32
// bits; a method type of -1 (a family type outside the protocol's families)
// is widened with its sign and so matches no key.
//
// The table holds one row per method of every family (86 rows): the key, the
// handler's name, the packet kind, command word and method word the handler
// writes, and the handler. It is constant data, sorted by key, so a lookup
// needs no initialisation at run time. A row whose handler is not built yet
// holds pb2xmpp_not_implemented, which refuses every envelope: such packets
// are dropped and logged like any failed conversion.
//
// Registration lays handlers over the table at run time (tests stand in for a
// row, or add a key the table lacks): a registered handler wins over the row of
// its key. Registrations are made before packets flow and only read
// afterwards: lookups take no lock, so register and unregister only while no
// conversion runs on another thread.
//
// Thread affinity: lookups from any thread without a lock; register and
// unregister only while no conversion runs on another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class ZTIMProtocol;

namespace kocore {

class IMPacketHeader;

// The packet types as the receive tables write them: request, answer and
// notice (IMPacketHeader's kTypeRequest, kTypeAck and kTypeNotify; checked
// where the table is defined).
namespace pb2xmpp_rowtypes {
inline constexpr int32_t kR = 1;
inline constexpr int32_t kA = 2;
inline constexpr int32_t kN = 3;
}  // namespace pb2xmpp_rowtypes

// Results of a handler. The entry only tells zero from non-zero: any failure
// drops the packet.
enum Pb2XmppResult : int {
    kPb2XmppOk = 0,
    kPb2XmppUnknownName = -2,     // an enumeration value missing from a name table
    kPb2XmppBadBody = -6,         // the parts of a message body do not fit together
    kPb2XmppNotImplemented = -8,  // the row's handler is not built yet
};

// Fills `header` and `body` (both empty on entry) from one envelope. A handler
// that fails may leave them half filled; the caller discards both.
using Pb2XmppHandler = int (*)(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

// The key of a family type and method type, as the table orders them.
constexpr uint64_t pb2xmpp_handler_key(int32_t familyType, int32_t methodType) {
    return static_cast<uint64_t>(static_cast<uint32_t>(familyType)) << 32 |
           static_cast<uint64_t>(static_cast<int64_t>(methodType));
}

// One row of the table. `kind` is an IMPacketHeader::Type; `command` and
// `method` are the words the handler writes into the header (the method word
// is the handler's own literal and does not always repeat its name).
struct Pb2XmppRow {
    uint64_t key;
    const char* name;
    int32_t kind;
    const char* command;
    const char* method;
    Pb2XmppHandler handler;
};

// The handler of a row whose conversion is not built yet: leaves header and
// body alone and returns kPb2XmppNotImplemented.
int pb2xmpp_not_implemented(const ZTIMProtocol& envelope, IMPacketHeader& header, std::string& body);

// Every row, in ascending key order.
std::span<const Pb2XmppRow> pb2xmpp_rows();
// The row of `key`, or null when the table has none.
const Pb2XmppRow* find_pb2xmpp_row(uint64_t key);

// The handler for the envelope's family and method, or null.
Pb2XmppHandler get_pb2xmpp_handler(const ZTIMProtocol& envelope);
// The handler of one key: a registered one, else the row's, else null.
Pb2XmppHandler get_pb2xmpp_handler(uint64_t key);

// Lays `handler` over `key` (over its row, when the table has one). False (and
// nothing changes) when the key is already registered or the handler is null.
bool register_pb2xmpp_handler(uint64_t key, Pb2XmppHandler handler);
// Removes the registration of `key` (its row serves again); false when there
// was none.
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
