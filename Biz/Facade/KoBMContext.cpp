// The per-user context: its properties and the build order at login. The
// parts themselves belong to their subsystems and come from the factory the
// server session manager hands in.
#include "Biz/Facade/KoBMContext.h"

#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IKoBMContextFactory.h"
#include "Biz/interfaces/IKoBMEntranceConsole.h"

namespace ko {

std::shared_ptr<KoBMContext> KoBMContext::create(std::shared_ptr<IKoBMUser> koUser,
                                                 const std::shared_ptr<KOIMServer>& koServer,
                                                 const std::shared_ptr<BizFacadeImp>& bizFacadeImp) {
    return std::make_shared<KoBMContext>(PassKey{}, std::move(koUser), koServer, bizFacadeImp);
}

KoBMContext::KoBMContext(PassKey, std::shared_ptr<IKoBMUser> koUser,
                         const std::shared_ptr<KOIMServer>& koServer,
                         const std::shared_ptr<BizFacadeImp>& bizFacadeImp)
    : m_koServer(koServer), m_koUser(std::move(koUser)), m_bizFacadeImp(bizFacadeImp) {}

KoBMContext::~KoBMContext() = default;

void KoBMContext::buildContextWithDBPool(const std::shared_ptr<ZTKoDatabasePool>& pool, std::int64_t userId,
                                         IKoBMContextFactory& factory) {
    const auto imp = bizFacadeImp();
    const auto console = imp ? imp->entranceConsole() : nullptr;
    setRuntimeContext(console ? console->runtimeContext() : nullptr);
    setFileManager(factory.makeFileManager(userId));
    setDatabasePool(pool);
    setDbPorch(factory.makeDbPorch(databasePool()));
    const auto self = shared_from_this();
    setMechanism(factory.makeRefreshMechanism(self));
    setMyselfManager(factory.makeMyselfManager(self));
    setConfigManager(factory.makeConfigManager(self));
    setEmontionManager(factory.makeEmontionManager(self));
    setImageManager(factory.makeImageManager(self));
    setVoiceManager(factory.makeVoiceManger(self));
}

#define KO_CONTEXT_PROPERTY(Type, getter, setter, member)   \
    std::shared_ptr<Type> KoBMContext::getter() const {     \
        std::lock_guard lock(m_lock);                       \
        return member;                                      \
    }                                                       \
    void KoBMContext::setter(std::shared_ptr<Type> value) { \
        std::lock_guard lock(m_lock);                       \
        member = std::move(value);                          \
    }
KO_CONTEXT_PROPERTY(KoBMDbPorch, dbPorch, setDbPorch, m_dbPorch)
KO_CONTEXT_PROPERTY(IKoBMUser, koUser, setKoUser, m_koUser)
KO_CONTEXT_PROPERTY(RuntimeContext, runtimeContext, setRuntimeContext, m_runtimeContext)
KO_CONTEXT_PROPERTY(ZTKoDatabasePool, databasePool, setDatabasePool, m_databasePool)
KO_CONTEXT_PROPERTY(KoBMAppFileManager, fileManager, setFileManager, m_fileManager)
KO_CONTEXT_PROPERTY(KoBMMyselfManager, myselfManager, setMyselfManager, m_myselfManager)
KO_CONTEXT_PROPERTY(KoBMConfigManager, configManager, setConfigManager, m_configManager)
KO_CONTEXT_PROPERTY(IKoBMEmontionManager, emontionManager, setEmontionManager, m_emontionManager)
KO_CONTEXT_PROPERTY(KoBMImageManager, imageManager, setImageManager, m_imageManager)
KO_CONTEXT_PROPERTY(KoBMVoiceManger, voiceManager, setVoiceManager, m_voiceManager)
KO_CONTEXT_PROPERTY(KoBMRefreshMechanism, mechanism, setMechanism, m_mechanism)
#undef KO_CONTEXT_PROPERTY

std::shared_ptr<KOIMServer> KoBMContext::koServer() const {
    std::lock_guard lock(m_lock);
    return m_koServer.lock();
}

void KoBMContext::setKoServer(const std::shared_ptr<KOIMServer>& value) {
    std::lock_guard lock(m_lock);
    m_koServer = value;
}

std::shared_ptr<BizFacadeImp> KoBMContext::bizFacadeImp() const {
    std::lock_guard lock(m_lock);
    return m_bizFacadeImp.lock();
}

void KoBMContext::setBizFacadeImp(const std::shared_ptr<BizFacadeImp>& value) {
    std::lock_guard lock(m_lock);
    m_bizFacadeImp = value;
}

}  // namespace ko
