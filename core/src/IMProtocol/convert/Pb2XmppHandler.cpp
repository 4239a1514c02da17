// The handler key -> handler table of the receive path.
//
// One ordered map, created on first use (so no other static initialiser can
// find it unbuilt). The families' handlers are listed in builtinHandlers(), in
// the order of their keys; an envelope whose key has no handler is dropped by
// the entry. Lookups take no lock: the map changes only through registration,
// which callers do before conversions run concurrently. Reading the key out
// of an envelope needs the generated schema, so it lives with the envelope
// functions; this file sees only the forward declaration.
#include "IMProtocol/convert/Pb2XmppHandler.h"

#include "IMProtocol/convert/Pb2XmppEnvelope.h"

#include <map>

namespace kocore {
namespace {

using HandlerMap = std::map<uint64_t, Pb2XmppHandler>;

// The families' handlers, added family by family as their converters land.
HandlerMap builtinHandlers() {
    return HandlerMap{};
}

HandlerMap& pb_to_xmpp_handler_map() {
    static HandlerMap table = builtinHandlers();
    return table;
}

}  // namespace

Pb2XmppHandler get_pb2xmpp_handler(uint64_t key) {
    const HandlerMap& table = pb_to_xmpp_handler_map();
    const auto it = table.find(key);
    return it == table.end() ? nullptr : it->second;
}

Pb2XmppHandler get_pb2xmpp_handler(const ZTIMProtocol& envelope) {
    return get_pb2xmpp_handler(
        pb2xmpp_handler_key(envelope_family_type(envelope), get_method_type(envelope)));
}

bool register_pb2xmpp_handler(uint64_t key, Pb2XmppHandler handler) {
    if (!handler) return false;
    return pb_to_xmpp_handler_map().emplace(key, handler).second;
}

bool unregister_pb2xmpp_handler(uint64_t key) {
    return pb_to_xmpp_handler_map().erase(key) != 0;
}

}  // namespace kocore
