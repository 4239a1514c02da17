// ko::CloudFileRequest and ko::ICloudFileTransfer: what the HTTP layer asks of
// the cloud-file transfer and its statistics.
//
// A control's bound object is untyped (IExecutionControl::bindObject), so the
// transfer says which bound objects are its requests (cloudFileRequestFor).
// The statistics calls queue their work and return at once.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "platform/http/HttpTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

class CloudFileRequest {
public:
    virtual ~CloudFileRequest() = default;
    // The transfer goes through the enterprise gateway proxy.
    virtual bool uszArudaProxy() const = 0;
    // The gateway step in progress: 5 upload entry, 6 download address, 7 upload
    // status, 8 upload quota, 9 part upload through the proxy, 11 download through it.
    virtual std::int32_t proxyStage() const = 0;
};

class ICloudFileTransfer {
public:
    virtual ~ICloudFileTransfer() = default;
    // The cloud-file request a control is bound to; null for any other object.
    virtual std::shared_ptr<CloudFileRequest> cloudFileRequestFor(
        const std::shared_ptr<void>& bindObject) const = 0;

    // Statistics of the transfer trace of `request`.
    virtual void recordCloudFileRequestHeader(const std::shared_ptr<CloudFileRequest>& request,
                                              const http::HeaderFields& header) = 0;
    virtual void recordCloudFileStageRetry(const std::shared_ptr<CloudFileRequest>& request) = 0;
    virtual void recordCloudFileStageFail(const std::shared_ptr<CloudFileRequest>& request,
                                          std::int64_t httpCode, std::int64_t ecode, const std::string& url,
                                          const std::string& errMsg) = 0;
};

}  // namespace ko
