// The bounded wait for a public account: a shared answer slot that the
// manager's callback fills on any thread, and a condition the caller waits on.
#include "Biz/Common/PublicAccountWait.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IPublicAccountManager.h"

#include <condition_variable>
#include <mutex>

namespace ko {

std::shared_ptr<IKoBMBaseCharacter> PublicAccountWait::getPubById(
    const std::shared_ptr<IPublicAccountManager>& manager, std::int64_t accountId,
    std::chrono::milliseconds timeout) {
    if (!manager) return nullptr;
    struct Answer {
        std::mutex lock;
        std::condition_variable arrived;
        bool done = false;
        std::shared_ptr<IKoBMBaseCharacter> account;
    };
    const auto answer = std::make_shared<Answer>();
    manager->getPubById(accountId, [answer](std::shared_ptr<IKoBMBaseCharacter> account, const Error&) {
        std::lock_guard lock(answer->lock);
        answer->account = std::move(account);
        answer->done = true;
        answer->arrived.notify_all();
    });
    std::unique_lock lock(answer->lock);
    if (!answer->arrived.wait_for(lock, timeout, [&] { return answer->done; })) {
        KO_LOG(LogHelper::kWarning, "public account " + std::to_string(accountId) + " not answered within " +
                                        std::to_string(timeout.count()) + " ms");
        return nullptr;
    }
    return answer->account;
}

}  // namespace ko
