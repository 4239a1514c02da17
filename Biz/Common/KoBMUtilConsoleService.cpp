// The utility console: its conversion tables and the character lookup over the
// registry's managers, guarded so that a failing manager answers none.
#include "Biz/Common/KoBMUtilConsoleService.h"

#include "Biz/Common/BizHelper.h"
#include "Biz/Common/KindTable.h"
#include "Biz/Common/PublicAccountWait.h"
#include "Biz/Facade/KoBMContext.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IKoBMEmontionManager.h"
#include "Biz/interfaces/IKoChatManager.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IPersonManager.h"
#include "Biz/interfaces/IPublicAccountManager.h"
#include "platform/Exception.h"

namespace ko {

namespace {

using I32 = std::int32_t;

constexpr KindTable<I32, I32, 5> kConsoleChatToEChat{{{1, 100}, {2, 1}, {3, 2}, {4, 6}, {7, 7}}, 0};
constexpr KindTable<I32, I32, 4> kCharacterToSyncEChat{{{3, 1}, {4, 2}, {5, 6}, {8, 7}}, 0};
constexpr KindTable<I32, I32, 4> kCharacterToQRCode{{{2, 1}, {3, 1}, {4, 2}, {8, 4}}, -1};

}  // namespace

KoBMUtilConsoleService::KoBMUtilConsoleService(const std::shared_ptr<BizFacadeImp>& bizFacadeImp)
    : m_bizFacadeImp(bizFacadeImp), m_publicAccountWaitTimeout(PublicAccountWait::kDefaultTimeout) {
    const auto server = bizFacadeImp ? bizFacadeImp->koServerManager() : nullptr;
    const auto user = server ? server->loginUser() : nullptr;
    m_userId = user ? user->uid() : 0;
}

I32 KoBMUtilConsoleService::getCharacterTypeByCharacterType(I32 chatType) {
    return BizHelper::getCharacterTypeByCharacterType(chatType);
}

I32 KoBMUtilConsoleService::getChatTypeByChatCharacterType(I32 characterType) {
    return characterType == 15 ? 10 : BizHelper::getChatTypeByChatCharacterType(characterType);
}

I32 KoBMUtilConsoleService::getChatTypeByEChatType(I32 eChatType) {
    return BizHelper::getChatTypeByEChatType(eChatType);
}

I32 KoBMUtilConsoleService::getEChatTypeByKOBMChatType(I32 chatType) {
    return kConsoleChatToEChat(chatType);
}

I32 KoBMUtilConsoleService::getEChatTypeByByCharacter(const std::shared_ptr<IKoBMBaseCharacter>& character) {
    return character ? BizHelper::getEChatTypeByByCharacter(character->type()) : 0;
}

I32 KoBMUtilConsoleService::getSyncEChatTypeByByCharacter(
    const std::shared_ptr<IKoBMBaseCharacter>& character) {
    return character ? kCharacterToSyncEChat(character->type()) : 0;
}

I32 KoBMUtilConsoleService::getQRCodeTypeByCharacterType(I32 characterType) {
    return kCharacterToQRCode(characterType);
}

std::shared_ptr<KoBMContext> KoBMUtilConsoleService::context() const {
    const auto imp = bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    return server ? server->loginUserContext() : nullptr;
}

namespace {

std::shared_ptr<IKoBMEmontionManager> emotionsOf(const std::shared_ptr<KoBMContext>& context) {
    return context ? context->emontionManager() : nullptr;
}

}  // namespace

std::optional<nlohmann::ordered_json> KoBMUtilConsoleService::getFaceIconWithId(const std::string& emotionId,
                                                                                const std::string& name) {
    const auto emotions = emotionsOf(context());
    return emotions ? emotions->getFaceIconWithId(emotionId, name) : std::nullopt;
}

std::optional<nlohmann::ordered_json> KoBMUtilConsoleService::emotionListWithType(I32 type) {
    const auto emotions = emotionsOf(context());
    return emotions ? emotions->emotionListWithType(type) : std::nullopt;
}

std::optional<nlohmann::ordered_json> KoBMUtilConsoleService::getAllEmotionListForFE() {
    const auto emotions = emotionsOf(context());
    if (!emotions) return std::nullopt;
    return emotions->getAllEmotionListForFE();
}

std::optional<nlohmann::ordered_json> KoBMUtilConsoleService::replaceEomjiAndhref(const std::string& text) {
    const auto emotions = emotionsOf(context());
    return emotions ? emotions->replaceEomjiAndhref(text) : std::nullopt;
}

std::shared_ptr<IKoBMBaseCharacter> KoBMUtilConsoleService::getCharacterById(std::int64_t uid, I32 chatType,
                                                                             bool isFrom) {
    return getCharacterById(uid, chatType, isFrom, true);
}

std::shared_ptr<IKoBMBaseCharacter> KoBMUtilConsoleService::getCharacterById(std::int64_t uid, I32 chatType,
                                                                             bool isFrom, bool quickMode) {
    try {
        return lookUp(uid, chatType, isFrom, quickMode);
    } catch (...) {
        LogHelper::logException(Exception::fromCurrentException());
        return nullptr;
    }
}

std::shared_ptr<IKoBMBaseCharacter> KoBMUtilConsoleService::lookUp(std::int64_t uid, I32 chatType,
                                                                   bool isFrom, bool quickMode) {
    if (uid == 0 && chatType != 1) return nullptr;
    const auto imp = bizFacadeImp();
    if (!imp) return nullptr;
    const auto me = userId();
    if ((chatType == 3 || chatType == 4) && !isFrom) {
        const auto chats = imp->koChatManager();
        return chats ? chats->getGroupById(uid) : nullptr;
    }
    if (chatType == 7 && uid != me)
        return PublicAccountWait::getPubById(imp->publicAccountManager(), uid, publicAccountWaitTimeout());
    const auto server = imp->koServerManager();
    // Id 0 is nobody's: with nobody signed in it must not answer "the user".
    if (me != 0 && uid == me) return server ? server->loginUser() : nullptr;
    if (uid == -1 || chatType == 1) return server ? server->system() : nullptr;
    const auto persons = imp->personManager();
    if (!persons) return nullptr;
    return quickMode ? persons->getMessagePersonById(uid) : persons->getPersonById(uid);
}

}  // namespace ko
