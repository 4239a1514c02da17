// The core environment: configuration, the one session and the core's log.
// KoCoreEnv holds nothing itself; KoCoreEnvImpl keeps the session.
#include "KoCoreEnv.h"

#include "KoCoreVersion.h"
#include "LogId.h"
#include "session/KoCoreEnvImpl.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreLog.h"
#include "util/KoCoreLogFile.h"

#include <string>

namespace kocore {

namespace {

void loadConfiguration(const char* json) {
    if (!json || !*json) return;
    if (!KoCoreConfig::instance()->load(json)) PrintLogE("\nthe core configuration was not loaded");
}

}  // namespace

// ---- KoCoreEnvImpl ----

KoCoreEnvImpl& KoCoreEnvImpl::instance() {
    static KoCoreEnvImpl impl;
    return impl;
}

KoCoreEnvImpl::~KoCoreEnvImpl() {
    deinit();
}

KoCoreSession* KoCoreEnvImpl::createSession() {
    auto fresh = std::make_shared<KoCoreSession>();
    m_session = fresh;
    m_destroyed = false;
    return fresh.get();
}

void KoCoreEnvImpl::destroySession(KoCoreSession* session) {
    m_destroyed = true;
    if (session && session == m_session.get())
        PrintLogI("KoCoreEnvImpl::destroySession()  finished");
    else if (!session)
        PrintLogD("KoCoreEnvImpl::destroySession()  pSess == NULL)");
    else
        PrintLogD("KoCoreEnvImpl::destroySession()  pSess != NULL)");
    if (m_session) {
        m_session->deinitSession();
        m_session.reset();
    }
}

void KoCoreEnvImpl::deinit() {
    if (!m_destroyed) destroySession(nullptr);
}

// ---- KoCoreEnv ----

KoCoreEnv::KoCoreEnv() {
    PrintLogI("KoCoreEnv::KoCoreEnv(void)");
}

KoCoreEnv::~KoCoreEnv() {
    deinitEnv();
}

void KoCoreEnv::initEnv(const char* json, _LogIdClientType_T type) {
    PrintLogI("KoCoreEnv::initEnv()");
    logid::set_LogIdClientType(type);
    loadConfiguration(json);
}

KoCoreSession* KoCoreEnv::createSession(const char* json) {
    loadConfiguration(json);
    return KoCoreEnvImpl::instance().createSession();
}

void KoCoreEnv::destroySession(KoCoreSession* session) {
    KoCoreEnvImpl::instance().destroySession(session);
}

void KoCoreEnv::enableLog(int enable) {
    EnableKoCoreLog(enable);
    PrintLogI("KoCoreEnv::enableLog(int enable=%d)", enable);
}

void KoCoreEnv::set_log_callback(ILogCallback* callback) {
    InitKoCoreLogCallback(callback);
    if (!callback) return;
    callback->i(KOCORE_VERSION, sizeof(KOCORE_VERSION));
    callback->i(KOCORE_BUILDINFO, sizeof(KOCORE_BUILDINFO));
    callback->i(KOCORE_PB_VERSION, sizeof(KOCORE_PB_VERSION));
}

void KoCoreEnv::changeLogLevel(int level) {
    kocoreChangeLogLevel(level);
}

bool KoCoreEnv::openLogFile(const char* path, long maxSize) {
    if (!path) return false;
    const std::string firstLine =
        std::string(KOCORE_VERSION) + " " + KOCORE_BUILDINFO + " " + KOCORE_PB_VERSION;
    return OpenKoCoreLogFile(path, maxSize, firstLine.c_str());
}

void KoCoreEnv::closeLogFile() {
    CloseKoCoreLogFile();
}

void KoCoreEnv::deinitEnv() {
    InitKoCoreLogCallback(nullptr);
    EnableKoCoreLog(0);
    KoCoreEnvImpl::instance().deinit();
}

}  // namespace kocore
