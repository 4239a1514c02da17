// ko::IResourceProxyTransferManager: the enterprise gateway's current proxy
// signature, as the message-resource subsystem keeps it (empty: none).
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <string>

namespace ko {

class IResourceProxyTransferManager {
public:
    virtual ~IResourceProxyTransferManager() = default;
    virtual std::string proxySign() const = 0;
};

}  // namespace ko
