// ko::KoBMContext: the signed-in user's context, built once per login.
//
// The server session manager makes it with the user, the IM client and the
// registry, then builds it with the user's database pool: run-time context,
// file layout, pool, data-access object, refresh mechanism, then the profile,
// configuration, emotion, image and voice managers, in that order, each made
// with the context so it may use the parts made before it. The user is held
// strongly; the IM client and the registry weakly.
//
// Thread affinity: every property is read and written atomically from any
// thread; the context is filled once, before the managers load their sessions.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace ko {

class BizFacadeImp;
class IKoBMContextFactory;
class IKoBMUser;
class KOIMServer;
class KoBMAppFileManager;
class KoBMConfigManager;
class KoBMDbPorch;
class IKoBMEmontionManager;
class KoBMImageManager;
class KoBMMyselfManager;
class KoBMRefreshMechanism;
class KoBMVoiceManger;
class RuntimeContext;
class ZTKoDatabasePool;

class KoBMContext : public std::enable_shared_from_this<KoBMContext> {
    struct PassKey {};

public:
    static std::shared_ptr<KoBMContext> create(std::shared_ptr<IKoBMUser> koUser,
                                               const std::shared_ptr<KOIMServer>& koServer,
                                               const std::shared_ptr<BizFacadeImp>& bizFacadeImp);
    KoBMContext(PassKey, std::shared_ptr<IKoBMUser> koUser, const std::shared_ptr<KOIMServer>& koServer,
                const std::shared_ptr<BizFacadeImp>& bizFacadeImp);
    ~KoBMContext();

    // Fills the per-user parts in their order; `factory` makes each of them.
    void buildContextWithDBPool(const std::shared_ptr<ZTKoDatabasePool>& pool, std::int64_t userId,
                                IKoBMContextFactory& factory);

    // The same object as koUser().
    std::shared_ptr<IKoBMUser> currentUser() const { return koUser(); }

#define KO_CONTEXT_PROPERTY(Type, getter, setter) \
    std::shared_ptr<Type> getter() const;         \
    void setter(std::shared_ptr<Type> value);
    KO_CONTEXT_PROPERTY(KoBMDbPorch, dbPorch, setDbPorch)
    KO_CONTEXT_PROPERTY(IKoBMUser, koUser, setKoUser)
    KO_CONTEXT_PROPERTY(RuntimeContext, runtimeContext, setRuntimeContext)
    KO_CONTEXT_PROPERTY(ZTKoDatabasePool, databasePool, setDatabasePool)
    KO_CONTEXT_PROPERTY(KoBMAppFileManager, fileManager, setFileManager)
    KO_CONTEXT_PROPERTY(KoBMMyselfManager, myselfManager, setMyselfManager)
    KO_CONTEXT_PROPERTY(KoBMConfigManager, configManager, setConfigManager)
    KO_CONTEXT_PROPERTY(IKoBMEmontionManager, emontionManager, setEmontionManager)
    KO_CONTEXT_PROPERTY(KoBMImageManager, imageManager, setImageManager)
    KO_CONTEXT_PROPERTY(KoBMVoiceManger, voiceManager, setVoiceManager)
    KO_CONTEXT_PROPERTY(KoBMRefreshMechanism, mechanism, setMechanism)
#undef KO_CONTEXT_PROPERTY

    // Weak properties: null once the object is gone.
    std::shared_ptr<KOIMServer> koServer() const;
    void setKoServer(const std::shared_ptr<KOIMServer>& value);
    std::shared_ptr<BizFacadeImp> bizFacadeImp() const;
    void setBizFacadeImp(const std::shared_ptr<BizFacadeImp>& value);

private:
    mutable std::mutex m_lock;
    std::shared_ptr<KoBMDbPorch> m_dbPorch;
    std::weak_ptr<KOIMServer> m_koServer;
    std::shared_ptr<IKoBMUser> m_koUser;
    std::shared_ptr<RuntimeContext> m_runtimeContext;
    std::shared_ptr<ZTKoDatabasePool> m_databasePool;
    std::shared_ptr<KoBMAppFileManager> m_fileManager;
    std::shared_ptr<KoBMMyselfManager> m_myselfManager;
    std::shared_ptr<KoBMConfigManager> m_configManager;
    std::shared_ptr<IKoBMEmontionManager> m_emontionManager;
    std::shared_ptr<KoBMImageManager> m_imageManager;
    std::shared_ptr<KoBMVoiceManger> m_voiceManager;
    std::shared_ptr<KoBMRefreshMechanism> m_mechanism;
    std::weak_ptr<BizFacadeImp> m_bizFacadeImp;
};

}  // namespace ko
