// The per-user manager base: its queue and its weak links to the registry and
// to the user's context.
#include "Biz/Facade/KoBMBaseManager.h"

#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "platform/SerialQueue.h"

namespace ko {

KoBMBaseManager::KoBMBaseManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp, std::string className)
    : m_className(std::move(className)),
      m_managerQueue(SerialQueue::create(m_className)),
      m_bizFacadeImp(bizFacadeImp) {
    const auto server = bizFacadeImp ? bizFacadeImp->koServerManager() : nullptr;
    if (server) m_context = server->loginUserContext();
}

KoBMBaseManager::KoBMBaseManager(const std::shared_ptr<KoBMContext>& context, std::string className)
    : m_className(std::move(className)),
      m_managerQueue(SerialQueue::create(m_className)),
      m_context(context) {}

KoBMBaseManager::~KoBMBaseManager() = default;

std::shared_ptr<KOIMServer> KoBMBaseManager::koServer() const {
    const auto imp = bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    return server ? server->koIMSServer() : nullptr;
}

std::shared_ptr<SerialQueue> KoBMBaseManager::managerQueue() const {
    std::lock_guard lock(m_lock);
    return m_managerQueue;
}

void KoBMBaseManager::setManagerQueue(std::shared_ptr<SerialQueue> queue) {
    std::lock_guard lock(m_lock);
    m_managerQueue = std::move(queue);
}

std::shared_ptr<BizFacadeImp> KoBMBaseManager::bizFacadeImp() const {
    std::lock_guard lock(m_lock);
    return m_bizFacadeImp.lock();
}

void KoBMBaseManager::setBizFacadeImp(const std::shared_ptr<BizFacadeImp>& imp) {
    std::lock_guard lock(m_lock);
    m_bizFacadeImp = imp;
}

std::shared_ptr<KoBMContext> KoBMBaseManager::context() const {
    std::lock_guard lock(m_lock);
    return m_context.lock();
}

void KoBMBaseManager::setContext(const std::shared_ptr<KoBMContext>& context) {
    std::lock_guard lock(m_lock);
    m_context = context;
}

}  // namespace ko
