// ko::HttpContext: what the request layer runs on: the transfer engine and the
// services of other subsystems it consults, handed to HttpHelper's sends and
// to URLRequestOperation as one value. The business registry builds the
// application's context once (one engine for the process); tests build their
// own with fakes and an engine of their own. Any service left null is treated
// as absent: no endpoint rewriting, the user counts as on line, no gateway
// headers, no statistics, no cookies.
//
// URLSessionConfiguration is the plain configuration record of an exchange:
// the proxy dictionary the engine understands ("HTTPEnable"/"HTTPSEnable",
// "HTTPProxy"/"HTTPSProxy", "HTTPPort"/"HTTPSPort"), none for the default
// configuration, or an empty one that forbids any proxy (the engine never reads
// the environment's proxy settings, so both mean a direct connection).
//
// Thread affinity: a value; copy it to share.
#pragma once

#include "platform/Clock.h"
#include "platform/http/HttpEngine.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace ko {

class IEndpointDirectory;
class ILoginStatusSource;
class IKoServerManager;
class IResourceProxyTransferManager;
class ICloudFileTransfer;
class IKOBMCookieHelper;

struct URLSessionConfiguration {
    static constexpr const char* kHTTPEnable = "HTTPEnable";
    static constexpr const char* kHTTPSEnable = "HTTPSEnable";
    static constexpr const char* kHTTPProxy = "HTTPProxy";
    static constexpr const char* kHTTPSProxy = "HTTPSProxy";
    static constexpr const char* kHTTPPort = "HTTPPort";
    static constexpr const char* kHTTPSPort = "HTTPSPort";

    bool ephemeral = false;
    // None: the default configuration; an empty object: no proxy at all.
    std::optional<nlohmann::ordered_json> connectionProxyDictionary;
    // Seconds without progress before a request fails; <= 0: the engine's default.
    double timeoutIntervalForRequest = 0;

    bool hasProxy() const { return connectionProxyDictionary && !connectionProxyDictionary->empty(); }
    // "host:port" of the HTTPS (else HTTP) proxy when it is switched on; empty otherwise.
    std::string proxy() const {
        if (!hasProxy()) return {};
        const auto& d = *connectionProxyDictionary;
        for (const auto& [enable, host, port] : {std::tuple{kHTTPSEnable, kHTTPSProxy, kHTTPSPort},
                                                 std::tuple{kHTTPEnable, kHTTPProxy, kHTTPPort}}) {
            if (d.value(enable, 0) == 1 && d.contains(host) && d[host].is_string() && d.contains(port) &&
                d[port].is_number_integer())
                return d[host].get<std::string>() + ":" + std::to_string(d[port].get<long long>());
        }
        return {};
    }
};

struct HttpContext {
    // What an exchange fails with when the context has no engine.
    static constexpr const char* kErrorDomain = "HttpContext";
    static constexpr int kNoEngine = 1;

    std::shared_ptr<http::HttpEngine> engine;
    std::shared_ptr<IEndpointDirectory> endpoints;
    std::shared_ptr<ILoginStatusSource> login;
    std::shared_ptr<IKoServerManager> serverManager;
    std::shared_ptr<IResourceProxyTransferManager> proxyTransferManager;
    std::shared_ptr<ICloudFileTransfer> cloudFiles;
    std::shared_ptr<const IKOBMCookieHelper> cookieHelper;
    // Times progress throttling; null: the default clock.
    std::shared_ptr<Clock> clock;
    // A PEM file of trusted authorities instead of the system store (tests).
    std::string caFile;
    // The object-store and file-share service hosts (deployment settings
    // "http.object_store_host" and "http.file_share_host" by default).
    std::string objectStoreHost;
    std::string fileShareHost;
    // Seconds without progress before one attempt of the synchronous layer fails.
    double requestTimeout = 10.0;

    // The two host names from the deployment settings, nothing else set.
    static HttpContext fromDeployment();
    Clock& clockOrDefault() const;
};

}  // namespace ko
