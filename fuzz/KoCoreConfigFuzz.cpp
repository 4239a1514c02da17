// Arbitrary text as the core configuration and as retry intervals: loading
// must never crash, hang or exhaust the stack, and every setting must stay
// readable afterwards.
#include "fuzz/FuzzTarget.h"

#include "transport/KoCoreConfig.h"

#include <string>

KO_FUZZ_TARGET(KoCoreConfig) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kocore::KoCoreConfig& config = *kocore::KoCoreConfig::instance();
    config.load(text);
    int sink = config.isEnablePB() + config.isEnableFastLogin() + config.isEnableCacheIp() +
               config.defaultInterval() + config.echoInterval() + config.isHaveDisablePbList();
    std::string key = "MSG_msg_request_R";
    sink += config.isDisablePb(key);
    for (int i = 0; i < 3; ++i) sink += config.reloginInterval(i);
    sink += static_cast<int>(config.getString("client.platform", "").size());
    sink += config.arrayCount("host.host_name") + static_cast<int>(config.arrayItem("host.addrs", 0).size());
    config.set_retrylogin_interval(text.c_str(), static_cast<unsigned>(size));
    sink += config.reloginInterval(0);
    return sink == -1 ? 1 : 0;
}
