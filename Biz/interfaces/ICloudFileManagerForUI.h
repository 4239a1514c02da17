// ko::ICloudFileManagerForUI: what the user interface asks of the cloud-file
// manager, and ko::ICloudFileChatDelegate, the chat side it reports to. The
// cloud-file manager implements the first next to its BaseManager base; until
// it does, the facade's accessor answers null. The user interface's chat
// manager implements the second.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <memory>

namespace ko {

class ICloudFileChatDelegate {
public:
    virtual ~ICloudFileChatDelegate() = default;
};

class ICloudFileManagerForUI {
public:
    virtual ~ICloudFileManagerForUI() = default;

    // The chat side the manager reports to; held weakly.
    virtual void setChatDelegate(std::weak_ptr<ICloudFileChatDelegate> delegate) = 0;
    // Cancels every pending transfer, file-list and common request.
    virtual void clearAllFileRequest() = 0;
};

}  // namespace ko
