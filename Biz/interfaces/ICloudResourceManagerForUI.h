// ko::ICloudResourceManagerForUI: what the user interface asks of the cloud-resource manager.
// CloudResourceManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <string>

namespace ko {

class ICloudResourceManagerForUI {
public:
    virtual ~ICloudResourceManagerForUI() = default;

    // Results of addCustomEmotionByFilePath().
    static constexpr int kEmotionAlreadyCollected = 1;
    static constexpr int kEmotionAdded = 2;

    // Adds the image file to the user's custom emotions: 1 when it (by the
    // digest of its bytes) is already among them, 2 when it was added.
    virtual int addCustomEmotionByFilePath(const std::string& path) = 0;
};

}  // namespace ko
