// KoCoreEnv: the IM core's environment, the application's first contact with
// the core: configuration, the one session, and the core's log.
//
// Thread affinity: the application's thread that creates and destroys the
// session; no member is meant for other threads.
#pragma once

#include "KoCoreCallbacks.h"
#include "KoCoreSession.h"
#include "KoCoreTypes.h"

namespace kocore {

// Keeps no data of its own: every method acts on the process-wide environment.
// Call from the application's thread that creates and destroys the session.
class KoCoreEnv {
public:
    KoCoreEnv();
    ~KoCoreEnv();
    KoCoreEnv(const KoCoreEnv&) = delete;
    KoCoreEnv& operator=(const KoCoreEnv&) = delete;

    // Sets the log-id client type and loads a non-empty JSON configuration.
    void initEnv(const char* json, _LogIdClientType_T type);
    // Loads a non-empty configuration and creates the session (replacing any
    // earlier one). The environment owns it: never delete it.
    KoCoreSession* createSession(const char* json);
    // De-initialises and releases the held session, whatever `session` is.
    void destroySession(KoCoreSession* session);
    void enableLog(int enable);
    // Installs the log sink (null removes it); a sink first hears the version lines.
    void set_log_callback(ILogCallback* callback);
    void changeLogLevel(int level);
    // Opens a fresh core log file in the directory `path`, limited to
    // maxSize bytes (at least 10,240).
    bool openLogFile(const char* path, long maxSize);
    void closeLogFile();
    void deinitEnv();
};

}  // namespace kocore
