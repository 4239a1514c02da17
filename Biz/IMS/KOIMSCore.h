// ko::IKOIMSCore: the seam between the IM client and the IM core: the
// environment, the one session, and network detection. The real one
// (makeKOIMSCore) drives kocore::KoCoreEnv; tests hand in a fake whose session
// calls back from a thread of its own.
//
// Thread affinity: called by the IM client from its owner's thread (set-up and
// shutdown) and from senders (the session's operations).
#pragma once

#include "IKoCoreSession.h"
#include "KoCoreCallbacks.h"

#include <memory>
#include <string>

namespace ko {

class IKOIMSCore {
public:
    virtual ~IKOIMSCore() = default;

    // Initialises the environment (no configuration text, desktop log ids).
    virtual void initEnv() = 0;
    virtual void enableLog(int enable) = 0;
    virtual void changeLogLevel(int level) = 0;
    virtual void setLogCallback(kocore::ILogCallback* callback) = 0;
    // The session made from the JSON configuration, owned by the environment; null on failure.
    virtual kocore::IKoCoreSession* createSession(const std::string& config) = 0;
    virtual void destroySession(kocore::IKoCoreSession* session) = 0;
    virtual void deinitEnv() = 0;
    virtual void setNetDetectCallback(kocore::IKoCoreNetDetectCallback* callback) = 0;
    virtual void netDetect(const std::string& command) = 0;
};

// The seam over the real core.
std::shared_ptr<IKOIMSCore> makeKOIMSCore();

}  // namespace ko
