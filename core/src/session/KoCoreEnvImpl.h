// KoCoreEnvImpl: the process-wide state behind KoCoreEnv.
//
// Thread affinity: the application's one session thread.
#pragma once

#include "KoCoreSession.h"

#include <memory>

namespace kocore {

// A function-local static created on first use; its destructor releases the
// session at process exit. Used from the application's one session thread.
class KoCoreEnvImpl {
public:
    static KoCoreEnvImpl& instance();
    ~KoCoreEnvImpl();

    KoCoreSession* createSession();
    void destroySession(KoCoreSession* session);
    void deinit();

private:
    KoCoreEnvImpl() = default;

    std::shared_ptr<KoCoreSession> m_session;
    bool m_destroyed = true;
};

}  // namespace kocore
