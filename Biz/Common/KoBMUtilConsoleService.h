// ko::KoBMUtilConsoleService: the per-login utility console the server
// session manager keeps: its own kind conversions (which differ from
// BizHelper's in places) and finding the character behind an id.
//
// The signed-in user's id is taken once, at creation. A public account that
// must be fetched is waited for at most publicAccountWaitTimeout() (15 s),
// then answered as none. Any exception inside a lookup is logged and the
// answer is none.
//
// Thread affinity: the conversions are pure; a lookup runs on the caller's
// thread and blocks it while a public account is fetched, so it must not be
// called on the thread that delivers the public-account manager's answers.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class BizFacadeImp;
class IKoBMBaseCharacter;
class KoBMContext;

class KoBMUtilConsoleService {
public:
    explicit KoBMUtilConsoleService(const std::shared_ptr<BizFacadeImp>& bizFacadeImp);

    // Chat type to character type, as BizHelper.
    static std::int32_t getCharacterTypeByCharacterType(std::int32_t chatType);
    // Character type to chat type, as BizHelper and also 15→10.
    static std::int32_t getChatTypeByChatCharacterType(std::int32_t characterType);
    // Protocol chat type to chat type, as BizHelper.
    static std::int32_t getChatTypeByEChatType(std::int32_t eChatType);
    // Chat type to protocol chat type: 1→100, 2→1, 3→2, 4→6, 7→7; else 0.
    static std::int32_t getEChatTypeByKOBMChatType(std::int32_t chatType);
    // The character's type through BizHelper::getEChatTypeByByCharacter (0 for none).
    static std::int32_t getEChatTypeByByCharacter(const std::shared_ptr<IKoBMBaseCharacter>& character);
    // The character's type: 3→1, 4→2, 5→6, 8→7; any other type (and none) 0.
    static std::int32_t getSyncEChatTypeByByCharacter(const std::shared_ptr<IKoBMBaseCharacter>& character);
    // Character type to QR-code type: 2→1, 3→1, 4→2, 8→4; else -1.
    static std::int32_t getQRCodeTypeByCharacterType(std::int32_t characterType);

    // The signed-in user's context, or null.
    std::shared_ptr<KoBMContext> context() const;

    // The user's emotions, through the context's emotion manager (none
    // without one): a record by id or name, a sorted set, the sets for the
    // chat page, a text cut into display pieces.
    std::optional<nlohmann::ordered_json> getFaceIconWithId(const std::string& emotionId,
                                                            const std::string& name);
    std::optional<nlohmann::ordered_json> emotionListWithType(std::int32_t type);
    std::optional<nlohmann::ordered_json> getAllEmotionListForFE();
    std::optional<nlohmann::ordered_json> replaceEomjiAndhref(const std::string& text);

    // getCharacterById(uid, chatType, isFrom, true).
    std::shared_ptr<IKoBMBaseCharacter> getCharacterById(std::int64_t uid, std::int32_t chatType,
                                                         bool isFrom);
    // First rule that applies: id 0 outside the system chat: none; a group or
    // topic chat and not the sender: the group; a public account other than
    // the user: the account (waited for); the user's id: the user; id -1 or
    // the system chat: the system; otherwise the person (quick mode: the
    // message person, none for a robot).
    std::shared_ptr<IKoBMBaseCharacter> getCharacterById(std::int64_t uid, std::int32_t chatType, bool isFrom,
                                                         bool quickMode);

    std::shared_ptr<BizFacadeImp> bizFacadeImp() const { return m_bizFacadeImp.lock(); }
    std::int64_t userId() const { return m_userId; }
    void setUserId(std::int64_t userId) { m_userId = userId; }
    std::chrono::milliseconds publicAccountWaitTimeout() const { return m_publicAccountWaitTimeout.load(); }
    void setPublicAccountWaitTimeout(std::chrono::milliseconds timeout) {
        m_publicAccountWaitTimeout = timeout;
    }

private:
    std::shared_ptr<IKoBMBaseCharacter> lookUp(std::int64_t uid, std::int32_t chatType, bool isFrom,
                                               bool quickMode);

    const std::weak_ptr<BizFacadeImp> m_bizFacadeImp;
    std::atomic<std::int64_t> m_userId{0};
    std::atomic<std::chrono::milliseconds> m_publicAccountWaitTimeout;
};

}  // namespace ko
