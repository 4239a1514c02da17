// ko::IEndpointDirectory: what the HTTP layer asks of endpoint discovery: the
// endpoint to use for a URL now, and recording an endpoint that failed. The
// endpoint-discovery manager implements it; tests hand in fakes.
//
// KoBMIpEndPoint is the plain record of one choice: the URL rewritten to the
// endpoint (or the URL unchanged when discovery knows none for its host), the
// endpoint's proxy ("host:port" or empty), the service host it serves, its id,
// and whether a failed request through it should go again elsewhere.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace ko {

struct KoBMIpEndPoint {
    std::string targetURL;
    std::string proxy;  // "host:port", or empty
    std::string serviceDomain;
    std::string identify;
    // True when the endpoint has a proxy port, is itself marked failed and
    // another endpoint for serviceDomain is still usable.
    bool needRetry = false;

    // The part of proxy before ":"; empty without a proxy.
    std::string getProxyHost() const {
        const auto colon = proxy.rfind(':');
        return colon == std::string::npos ? proxy : proxy.substr(0, colon);
    }
    // The number after ":"; 0 without a proxy or when it does not read.
    std::int64_t getProxyPort() const {
        const auto colon = proxy.rfind(':');
        if (colon == std::string::npos) return 0;
        try {
            std::size_t used = 0;
            const long long port = std::stoll(proxy.substr(colon + 1), &used);
            return used == proxy.size() - colon - 1 ? port : 0;
        } catch (...) {
            return 0;
        }
    }
};

class IEndpointDirectory {
public:
    virtual ~IEndpointDirectory() = default;
    // Always an answer: the endpoint chosen for the URL's host, or only
    // targetURL (the URL unchanged) when none is known.
    virtual KoBMIpEndPoint targetEndPointForDomain(const std::string& absoluteURL) = 0;
    // Records the endpoint `identify` of `serviceDomain` as failed (an empty id: nothing).
    virtual void addCommonHttpFailedHost(const std::string& serviceDomain, const std::string& identify) = 0;
    // The URL to use now for a service's built-in default address: its scheme,
    // host and port taken from a usable endpoint serving that host (only
    // endpoints without a proxy when noProxy), else the address unchanged.
    virtual std::string targetURLForDomain(const std::string& defaultURL, bool noProxy) {
        (void)noProxy;
        return defaultURL;
    }
};

}  // namespace ko
