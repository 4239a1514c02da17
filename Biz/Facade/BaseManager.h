// ko::BaseManager: the base of every business manager the registry creates.
//
// A manager keeps its registry weakly (the registry owns it), owns one serial
// queue labelled with its class name, and offers three ways of running work on
// that queue. Each dispatched block holds the manager weakly: when it runs and
// the manager is gone, it is dropped; otherwise it runs as a guarded run whose
// exceptions go, wrapped as "BlockOperationException", to the shared
// GlobalExceptionHandler, and the queue goes on. The session hooks are empty
// here; managers override those they need. Managers reach each other through
// the registry and never hold another manager strongly.
//
// Managers are always held by shared_ptr (the registry's factories make them
// so); a manager that is not never runs its dispatched blocks.
//
// Thread affinity: the accessors and dispatch methods are safe from any
// thread; the hooks run on the registry caller's thread; a manager's own state
// belongs to its queue, and the members of a subclass that touch it call
// assertOnManagerQueue() first (a check in debug builds only). No member of
// this base is bound to the queue itself: each is called from elsewhere too.
#pragma once

#include "Biz/Facade/IBaseManagerForUI.h"
#include "Biz/Framework/ResourceHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ko {

class BizFacadeImp;
class IKoBMMessageService;
class IKoServerManager;
class IKoBMSysMessage;
class IKoBMUser;
class KOIMServer;
class KoBMDbPorch;
class SerialQueue;

class BaseManager : public ResourceHost,
                    public IBaseManagerForUI,
                    public std::enable_shared_from_this<BaseManager> {
public:
    using Block = std::function<void()>;

    // Message source handed to the message service with a dispatched system message.
    static constexpr const char* kSysMessageSource = "other";
    // s_basemsgid values from here up are "not found" and are not handed over.
    static constexpr std::uint64_t kNotFoundBaseMsgId = 9223372036854775807ULL;

    // `className` names the manager's class; it labels the queue and the registry's logs.
    BaseManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp, std::string className);
    ~BaseManager() override;

    const std::string& className() const { return m_className; }

    void loadLocalData() override {}
    void loadSession() override {}
    void loadDelaySession() override {}
    void clearSession() override {}
    void saveToDB() override {}

    // Runs the block on the manager queue: at once when the caller already runs
    // on it, otherwise queued (the call returns at once).
    void dispatchAsyncManagerQueueWithBlock(Block block);
    // Queues the block on the manager queue once `delaySeconds` have passed on
    // the queue's clock (at once for zero or less).
    void dispatchAsyncManagerQueueAfter(double delaySeconds, Block block);
    // Runs the block on the manager queue and waits for it. Must not be called
    // from the manager queue (it then runs inline and logs an error).
    void dispatchSyncManagerQueueWithBlock(Block block);

    // Hands a system message built from a server notification to the message
    // service, unless its base id is "not found" or the store already holds it.
    // Errors are only logged.
    void dispatchKoBMSysMessage(const std::shared_ptr<IKoBMSysMessage>& message);

    // The signed-in user (the server session manager's), or null.
    std::shared_ptr<IKoBMUser> currentUser() const;
    // Its id, 0 when nobody is signed in.
    std::int64_t currentUserId() const;
    // currentUserId() when not 0, else the last signed-in user's id, else 0.
    std::int64_t defaultUserId() const;
    // The session's IM client, message service and data-access object, or null.
    std::shared_ptr<KOIMServer> koServer() const;
    std::shared_ptr<IKoBMMessageService> messageService() const;
    std::shared_ptr<KoBMDbPorch> dbPorch() const;

    std::shared_ptr<SerialQueue> managerQueue() const;
    void setManagerQueue(std::shared_ptr<SerialQueue> queue);
    std::shared_ptr<BizFacadeImp> bizFacadeImp() const { return m_bizFacadeImp.lock(); }

protected:
    // Debug builds (NDEBUG not defined): aborts unless the caller runs a block
    // of managerQueue(). Without a queue, dispatched blocks run on their
    // caller's thread (with an error in the log), so nothing is checked then.
    // Release builds: does nothing.
    void assertOnManagerQueue() const;

private:
    // The registry's server session manager, or null.
    std::shared_ptr<IKoServerManager> serverManager() const;
    // The caller's block behind a weak check of this manager and a guarded run.
    Block wrap(Block block, int line);

    const std::string m_className;
    const std::weak_ptr<BizFacadeImp> m_bizFacadeImp;
    mutable std::mutex m_queueLock;
    std::shared_ptr<SerialQueue> m_managerQueue;
};

}  // namespace ko
