// ko::KoBMBaseManager: the base of the per-user managers that belong to the
// signed-in user's context (configuration, images, voice, emotions, the
// user's own profile, the message send and receive managers).
//
// Like BaseManager it owns one serial queue labelled with its class name, but
// it is bound to a KoBMContext, which it keeps weakly. Made with the registry
// it takes the context the server session manager holds at that moment (none
// before login) and never gains one later; made with a context it has no
// registry, and so no IM client.
//
// Thread affinity: the accessors are safe from any thread; a manager's own
// state belongs to its queue.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace ko {

class BizFacadeImp;
class KOIMServer;
class KoBMContext;
class SerialQueue;

class KoBMBaseManager {
public:
    // `className` labels the queue.
    KoBMBaseManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp, std::string className);
    KoBMBaseManager(const std::shared_ptr<KoBMContext>& context, std::string className);
    virtual ~KoBMBaseManager();
    KoBMBaseManager(const KoBMBaseManager&) = delete;
    KoBMBaseManager& operator=(const KoBMBaseManager&) = delete;

    const std::string& className() const { return m_className; }

    // The session's IM client, through the registry's server session manager; null without a registry.
    std::shared_ptr<KOIMServer> koServer() const;

    std::shared_ptr<SerialQueue> managerQueue() const;
    void setManagerQueue(std::shared_ptr<SerialQueue> queue);
    std::shared_ptr<BizFacadeImp> bizFacadeImp() const;
    void setBizFacadeImp(const std::shared_ptr<BizFacadeImp>& imp);
    std::shared_ptr<KoBMContext> context() const;
    void setContext(const std::shared_ptr<KoBMContext>& context);

private:
    const std::string m_className;
    mutable std::mutex m_lock;
    std::shared_ptr<SerialQueue> m_managerQueue;
    std::weak_ptr<BizFacadeImp> m_bizFacadeImp;
    std::weak_ptr<KoBMContext> m_context;
};

}  // namespace ko
