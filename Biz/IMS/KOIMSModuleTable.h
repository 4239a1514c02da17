// ko::KOIMSModuleTable: which protocol module serves which command words. The
// IM client makes each entry's module once, with itself, and serves every
// word of the entry with that one instance ("event" and "appcenter" share a
// module, as do "kchat" and "kchatGroup"). Each protocol subsystem adds its
// line to defaultKOIMSModuleTable() when it lands; a word without a module is
// dropped and logged by the client.
//
// Thread affinity: none; a plain value read at the client's creation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class IKOIMSClient;
class KOIMSMoudle;

struct KOIMSModuleEntry {
    using Factory = std::function<std::shared_ptr<KOIMSMoudle>(std::weak_ptr<IKOIMSClient> client)>;
    std::vector<std::string> words;
    Factory make;
};

using KOIMSModuleTable = std::vector<KOIMSModuleEntry>;

// The modules built so far, in the client's creation order.
KOIMSModuleTable defaultKOIMSModuleTable();

}  // namespace ko
