// The detection command parser over arbitrary text: it never throws, a
// refused text leaves no item, and every address of a parsed command can be
// written back into a result text that parses again.
#include "fuzz/FuzzTarget.h"

#include "netdetect/DetectCmd.h"
#include "netdetect/DetectCmdResult.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(DetectCmd) {
    kocore::DetectCmd cmd;
    const bool parsed = cmd.parseJson(std::string(reinterpret_cast<const char*>(data), size));
    if (!parsed && !cmd.items.empty()) std::abort();
    kocore::DetectCmdResult result;
    for (const kocore::DetectItem& item : cmd.items) {
        kocore::DetectResult one{item.traceId, item.busiType, {}};
        for (const kocore::DetectAddr& addr : item.addrs) {
            kocore::DetectItemResult check;
            check.host = addr.ip;
            check.port = addr.ports.empty() ? 0 : addr.ports.front();
            one.items.push_back(check);
        }
        result.results.push_back(one);
    }
    const std::string text = result.toJson();
    kocore::DetectCmd again;
    if (text.empty() || !again.parseJson(text)) std::abort();
    return 0;
}
