// The Wi-Fi name through NetworkManager's client. In terse mode the client
// separates fields with ":" and escapes a ":" or "\" inside a value with a
// backslash, so an SSID holding either still parses; it prints one line per
// visible access point and marks the one in use with ACTIVE "yes" (in the C
// locale, which the argument vector sets through env). "--rescan no" keeps the
// query from triggering a radio scan.
#include "Biz/Util/WiFiNameReader.h"

namespace ko {
namespace {

std::string unescapeTerse(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

}  // namespace

std::vector<std::string> WiFiNameReader::queryArguments() {
    return {"env",    "LC_ALL=C", "nmcli", "-t",       "-f", "ACTIVE,SSID",
            "device", "wifi",     "list",  "--rescan", "no"};
}

std::string WiFiNameReader::ssidFromTerseOutput(std::string_view output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("yes:")) return unescapeTerse(line.substr(4));
        start = end + 1;
    }
    return {};
}

std::string WiFiNameReader::currentSsid(const Runner& runner) {
    Subprocess::Result result =
        runner ? runner(queryArguments(), kTimeout) : Subprocess::run(queryArguments(), kTimeout);
    if (!result.started() || result.timedOut || result.exitStatus.value_or(-1) != 0) return {};
    return ssidFromTerseOutput(result.output);
}

}  // namespace ko
