// The IM client's seam over the real core: the environment object and the
// flat detection functions, nothing more.
#include "Biz/IMS/KOIMSCore.h"

#include "Biz/Log/LogCallback.h"
#include "KoCoreApi.h"
#include "KoCoreEnv.h"

namespace ko {

namespace {

class KOIMSRealCore final : public IKOIMSCore {
public:
    void initEnv() override {
        m_env.initEnv("", kocore::LICT_DESKTOP);
        // Until the client installs its own sink, the core's lines (the level
        // change among them) go to our log rather than standard output.
        static auto* const early = new LogCallback();
        m_env.set_log_callback(early);
    }
    void enableLog(int enable) override { m_env.enableLog(enable); }
    void changeLogLevel(int level) override { m_env.changeLogLevel(level); }
    void setLogCallback(kocore::ILogCallback* callback) override { m_env.set_log_callback(callback); }
    kocore::IKoCoreSession* createSession(const std::string& config) override {
        m_session = m_env.createSession(config.c_str());
        return m_session;
    }
    void destroySession(kocore::IKoCoreSession* session) override {
        if (session == nullptr || session != m_session) return;
        m_env.destroySession(m_session);
        m_session = nullptr;
    }
    void deinitEnv() override { m_env.deinitEnv(); }
    void setNetDetectCallback(kocore::IKoCoreNetDetectCallback* callback) override {
        kocore::setNetDetectCallback(callback);
    }
    void netDetect(const std::string& command) override { kocore::netDetect(command.c_str()); }

private:
    kocore::KoCoreEnv m_env;
    kocore::KoCoreSession* m_session = nullptr;
};

}  // namespace

std::shared_ptr<IKOIMSCore> makeKOIMSCore() {
    return std::make_shared<KOIMSRealCore>();
}

}  // namespace ko
