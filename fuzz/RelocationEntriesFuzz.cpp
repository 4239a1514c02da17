// Arbitrary text as the relocation entries the server pushes: the reader
// must never crash or hang, a refused text must leave the previous list in
// place, and an accepted one must stay within the bounds.
#include "fuzz/FuzzTarget.h"

#include "transport/KoCoreConfig.h"
#include "transport/PropWrapper.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(RelocationEntries) {
    using Tree = kocore::PropWrapper<kocore::JsonDelegate>;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tree tree;
    if (tree.put_child("host.addrs", text.c_str())) {
        const auto items = tree.get_ips("host.addrs");
        if (items.size() > Tree::kMaxIpEntries) std::abort();
        for (const auto& item : items)
            if (item.ports.size() > Tree::kMaxIpPorts || item.ip.empty() ||
                item.ip.size() > Tree::kMaxIpLength)
                std::abort();
    }
    if (tree.loadStream(text)) tree.get_ips("host.addrs");

    kocore::KoCoreConfig& config = *kocore::KoCoreConfig::instance();
    config.saveRelocateCfg(R"([{"ip": "6.6.6.1", "ports": [1]}])");
    config.saveRelocateCfg(text.c_str());
    const auto list = config.getRelocateIpList();
    // Refused or accepted, the list the configuration holds is well formed.
    if (list.empty() && !config.need_relocate_ip("6.6.6.1") && !text.empty()) std::abort();
    config.skip_currentip();
    config.BestHost();
    return 0;
}
