// The manager base: the manager queue and its three dispatch forms, the
// shortcuts to the signed-in user and the session's services (all through the
// registry's server session manager, so none is held here), and the hand-over
// of system messages to the message service.
#include "Biz/Facade/BaseManager.h"

#include "Biz/Facade/KoBMContext.h"
#include "Biz/Framework/BlockOperationHelper.h"
#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IKoBMEntranceConsole.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "platform/SerialQueue.h"

#include <cassert>
#include <chrono>
#include <limits>

namespace ko {

namespace {
constexpr const char* kSourceFileName = "BaseManager.cpp";
}

BaseManager::BaseManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp, std::string className)
    : m_className(std::move(className)),
      m_bizFacadeImp(bizFacadeImp),
      m_managerQueue(SerialQueue::create(m_className)) {}

BaseManager::~BaseManager() = default;

BaseManager::Block BaseManager::wrap(Block block, int line) {
    return [weakSelf = weak_from_this(), block = std::move(block), line] {
        const auto self = weakSelf.lock();
        if (!self || !block) return;
        BlockOperationHelper::runGuarded(block, kSourceFileName, line,
                                         GlobalExceptionHandler::sharedInstance().get());
    };
}

void BaseManager::dispatchAsyncManagerQueueWithBlock(Block block) {
    ExecutionHelper::invokeQueue(managerQueue(), wrap(std::move(block), __LINE__));
}

void BaseManager::dispatchAsyncManagerQueueAfter(double delaySeconds, Block block) {
    const auto queue = managerQueue();
    if (!queue) return;
    // Whole nanoseconds, cut; a delay too long to count in them waits "forever".
    constexpr double kMaxSeconds = static_cast<double>(std::numeric_limits<std::int64_t>::max()) / 1e9;
    const auto nanos = delaySeconds >= kMaxSeconds ? std::numeric_limits<std::int64_t>::max()
                       : delaySeconds <= 0         ? 0
                                                   : static_cast<std::int64_t>(delaySeconds * 1e9);
    queue->after(std::chrono::nanoseconds(nanos), wrap(std::move(block), __LINE__));
}

void BaseManager::dispatchSyncManagerQueueWithBlock(Block block) {
    ExecutionHelper::invokeSynQueue(managerQueue(), wrap(std::move(block), __LINE__));
}

void BaseManager::dispatchKoBMSysMessage(const std::shared_ptr<IKoBMSysMessage>& message) {
    if (!message || message->s_basemsgid() >= kNotFoundBaseMsgId) return;
    const auto service = messageService();
    if (!service) {
        KO_LOG(LogHelper::kWarning, "no message service for a system message of " + m_className);
        return;
    }
    if (service->isSameSystem(message)) return;
    service->receivedMessage(message, kSysMessageSource, [](const Error& error) {
        if (error) LogHelper::logError(error);
    });
}

std::shared_ptr<IKoServerManager> BaseManager::serverManager() const {
    const auto imp = bizFacadeImp();
    return imp ? imp->koServerManager() : nullptr;
}

std::shared_ptr<IKoBMUser> BaseManager::currentUser() const {
    const auto server = serverManager();
    return server ? server->loginUser() : nullptr;
}

std::int64_t BaseManager::currentUserId() const {
    const auto user = currentUser();
    return user ? user->uid() : 0;
}

std::int64_t BaseManager::defaultUserId() const {
    if (const auto uid = currentUserId(); uid != 0) return uid;
    const auto imp = bizFacadeImp();
    const auto console = imp ? imp->entranceConsole() : nullptr;
    if (!console) return 0;
    return console->lastLoginUserId().value_or(0);
}

std::shared_ptr<KOIMServer> BaseManager::koServer() const {
    const auto server = serverManager();
    return server ? server->koIMSServer() : nullptr;
}

std::shared_ptr<IKoBMMessageService> BaseManager::messageService() const {
    const auto server = serverManager();
    return server ? server->messageService() : nullptr;
}

std::shared_ptr<KoBMDbPorch> BaseManager::dbPorch() const {
    const auto server = serverManager();
    const auto context = server ? server->loginUserContext() : nullptr;
    return context ? context->dbPorch() : nullptr;
}

std::shared_ptr<SerialQueue> BaseManager::managerQueue() const {
    std::lock_guard lock(m_queueLock);
    return m_managerQueue;
}

void BaseManager::setManagerQueue(std::shared_ptr<SerialQueue> queue) {
    std::lock_guard lock(m_queueLock);
    m_managerQueue = std::move(queue);
}

void BaseManager::assertOnManagerQueue() const {
#ifndef NDEBUG
    const auto queue = managerQueue();
    assert((!queue || queue->isCurrent()) && "a member bound to the manager queue ran off it");
#endif
}

}  // namespace ko
