// The utility manager's kind conversions and character lookups. The lookups
// ask the managers of the registry; a manager that is not there answers none.
#include "Biz/Common/UtilityManager.h"

#include "Biz/Common/BizHelper.h"
#include "Biz/Common/PublicAccountWait.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IConversationManager.h"
#include "Biz/interfaces/IKoChatManager.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IPersonManager.h"
#include "Biz/interfaces/IPublicAccountManager.h"

namespace ko {

UtilityManager::UtilityManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp)
    : BaseManager(bizFacadeImp, "UtilityManager"),
      m_publicAccountWaitTimeout(PublicAccountWait::kDefaultTimeout) {}

std::int32_t UtilityManager::getChatTypeByChatCharacterType(std::int32_t characterType) {
    return BizHelper::getChatTypeByChatCharacterType(characterType);
}

std::int32_t UtilityManager::getCharacterTypeByCharacterType(std::int32_t chatType) {
    return BizHelper::getCharacterTypeByCharacterType(chatType);
}

std::shared_ptr<IKoBMBaseCharacter> UtilityManager::getCharacterById(std::int64_t uid,
                                                                     std::int32_t chatType) {
    if (uid == 0 && chatType != 1) return nullptr;
    const auto imp = bizFacadeImp();
    if (!imp) return nullptr;
    if (chatType == 3 || chatType == 4) {
        const auto chats = imp->koChatManager();
        return chats ? chats->getGroupById(uid) : nullptr;
    }
    // Id 0 is nobody's: with nobody signed in it must not answer "the user".
    if (const auto me = currentUserId(); me != 0 && uid == me) return currentUser();
    if (uid == -1 || chatType == 1) {
        const auto server = imp->koServerManager();
        return server ? server->system() : nullptr;
    }
    if (chatType == 7)
        return PublicAccountWait::getPubById(imp->publicAccountManager(), uid, publicAccountWaitTimeout());
    if (chatType == 9) {
        const auto conversations = imp->conversationManager();
        return conversations ? conversations->getMessageBoxNotifyCharacter() : nullptr;
    }
    const auto persons = imp->personManager();
    return persons ? persons->getPersonById(uid) : nullptr;
}

std::shared_ptr<IKoBMBaseCharacter> UtilityManager::getCacheCharacterById(std::int64_t uid,
                                                                          std::int32_t chatType) {
    const auto imp = bizFacadeImp();
    if (!imp) return nullptr;
    switch (chatType) {
        case 1: {
            const auto server = imp->koServerManager();
            return server ? server->system() : nullptr;
        }
        case 2: {
            const auto persons = imp->personManager();
            return persons ? persons->getCachedPersonById(uid) : nullptr;
        }
        case 3:
        case 4: {
            const auto chats = imp->koChatManager();
            return chats ? chats->getCachedGroupById(uid) : nullptr;
        }
        case 7: {
            const auto accounts = imp->publicAccountManager();
            return accounts ? accounts->getCachedPubById(uid) : nullptr;
        }
        default:
            return nullptr;
    }
}

}  // namespace ko
