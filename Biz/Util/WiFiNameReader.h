// ko::WiFiNameReader: the name (SSID) of the Wi-Fi network the machine is
// joined to, as NetworkManager reports it.
//
// It asks NetworkManager's command-line client through an argument vector (no
// shell), in the C locale, with a time-out of 2 s, and reads its terse output.
// Without NetworkManager, without Wi-Fi, or when the client fails or is slow,
// the answer is the empty text. Stateless; safe from any thread; blocks its
// caller for at most the time-out.
#pragma once

#include "platform/Subprocess.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class WiFiNameReader {
public:
    using Runner = std::function<Subprocess::Result(const std::vector<std::string>& argv,
                                                    std::chrono::milliseconds timeout)>;

    static constexpr std::chrono::milliseconds kTimeout{2000};

    WiFiNameReader() = delete;

    // The SSID of the active Wi-Fi connection, or the empty text. The runner
    // defaults to Subprocess::run.
    static std::string currentSsid(const Runner& runner = {});

    // The argument vector asked for the active network.
    static std::vector<std::string> queryArguments();

    // The SSID of the first line "yes:<ssid>" of the client's terse output
    // (fields ACTIVE and SSID; "\:" and "\\" unescaped), or the empty text.
    static std::string ssidFromTerseOutput(std::string_view output);
};

}  // namespace ko
