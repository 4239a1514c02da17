// ko::IMediaManager: what the user database asks of the media manager.
// MediaManager implements it; until it does, the message tables reach no
// media manager and leave downloaded files alone.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

struct KoBMDAOMessage;

class IMediaManager {
public:
    virtual ~IMediaManager() = default;
    // Deletes the downloaded local file of every content of the stored message.
    virtual void deleteLocalResource(const KoBMDAOMessage& message) = 0;
};

}  // namespace ko
