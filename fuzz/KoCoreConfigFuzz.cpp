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
    // Every value is read; the sum wraps (intervals may be as large as the text says).
    unsigned sink = 0;
    auto use = [&sink](long long value) { sink += static_cast<unsigned>(value); };
    use(config.isEnablePB());
    use(config.isEnableFastLogin());
    use(config.isEnableCacheIp());
    use(config.defaultInterval());
    use(config.echoInterval());
    use(config.isHaveDisablePbList());
    std::string key = "MSG_msg_request_R";
    use(config.isDisablePb(key));
    for (int i = 0; i < 3; ++i) use(config.reloginInterval(i));
    use(static_cast<long long>(config.getString("client.platform", "").size()));
    use(config.arrayCount("host.host_name"));
    use(static_cast<long long>(config.arrayItem("host.addrs", 0).size()));
    config.set_retrylogin_interval(text.c_str(), static_cast<unsigned>(size));
    use(config.reloginInterval(0));
    return sink == ~0u ? 1 : 0;
}
