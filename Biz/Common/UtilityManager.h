// ko::UtilityManager: the business manager of the server-delivered limits
// and switches, and of finding the character behind an id and a chat type.
//
// What is here so far: the two kind conversions and the character lookups
// (from the managers' caches, or from wherever they find it). A public
// account that the public-account manager must fetch is waited for at most
// publicAccountWaitTimeout() (15 s), then answered as none.
//
// Thread affinity: the conversions are pure; the lookups run on the caller's
// thread and block it while a public account is fetched, so they must not be
// called on the thread that delivers the public-account manager's answers.
#pragma once

#include "Biz/Facade/BaseManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace ko {

class IKoBMBaseCharacter;

class UtilityManager : public BaseManager {
public:
    explicit UtilityManager(const std::shared_ptr<BizFacadeImp>& bizFacadeImp);

    // Character type to chat type: 1→1, 2→0, 3→2, 4→3, 5→4, 6→9, 7→9, 8→7; else 0.
    static std::int32_t getChatTypeByChatCharacterType(std::int32_t characterType);
    // Chat type to character type: 1→1, 2→3, 3→4, 4→5, 5→0, 6→0, 7→8; else 0.
    static std::int32_t getCharacterTypeByCharacterType(std::int32_t chatType);

    // The character behind `uid` in a chat of `chatType`: id 0 gives none
    // (except in the system chat); group and topic chats the group; the
    // signed-in user's id the user; id -1 or the system chat the system; a
    // public account (waited for); the message box; otherwise the person.
    std::shared_ptr<IKoBMBaseCharacter> getCharacterById(std::int64_t uid, std::int32_t chatType);
    // The same from the managers' caches only: system, person, group or
    // topic, public account; none for any other chat type.
    std::shared_ptr<IKoBMBaseCharacter> getCacheCharacterById(std::int64_t uid, std::int32_t chatType);

    std::chrono::milliseconds publicAccountWaitTimeout() const { return m_publicAccountWaitTimeout.load(); }
    void setPublicAccountWaitTimeout(std::chrono::milliseconds timeout) {
        m_publicAccountWaitTimeout = timeout;
    }

private:
    std::atomic<std::chrono::milliseconds> m_publicAccountWaitTimeout;
};

}  // namespace ko
