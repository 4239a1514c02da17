// ko::KOIMServer: what the rest of the system sees of the IM protocol client:
// logging in, the link's life, the server clock, device naming and the
// protocol modules. KOIMSClient implements it.
//
// Thread affinity: implementations answer from any thread; completions run on
// the core's or the client's threads, never on the main thread by themselves.
#pragma once

#include "Biz/IMS/KOIMSTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class KOIMSEventImpl;
class KOIMSMessageModule;
class KOIMSMoudle;
class KOIMSObserver;
class KOIMSPacket;
struct KOIMSUserStateChange;
struct KoIMSLoginInfo;
struct LoginInfo;

class KOIMServer {
public:
    // A login answer: the login record (success, or hints of a refusal) or
    // nothing, and an error that is always present: code 200 is success.
    using LoginResult = std::function<void(std::shared_ptr<const KoIMSLoginInfo> info, const Error& error)>;
    // The public-account login's answer: "com.zanto" 1000006 (success) or 1000007.
    using PublicAccountResult = std::function<void(const Error& error)>;
    using UserStateChangeBlock = std::function<void(const KOIMSUserStateChange& change)>;

    virtual ~KOIMServer() = default;

    virtual void setObserver(std::weak_ptr<KOIMSObserver> observer) = 0;
    virtual void connectWithLoginInfo(const LoginInfo& info, LoginResult result) = 0;
    virtual void connectWithPublicAccountWithCookie(const std::string& cookie,
                                                    PublicAccountResult result) = 0;
    virtual void disconnect() = 0;
    virtual void shutdown() = 0;
    virtual void sendKeepAlive() = 0;

    virtual std::uint64_t getTimeCostSinceLogin() const = 0;
    virtual std::chrono::system_clock::time_point getTime() = 0;
    virtual std::uint64_t getTimestampMs() = 0;
    virtual std::uint64_t generateSBaseMsgId() = 0;

    virtual void networkChanged(bool available) = 0;
    virtual void dispatchOfflineSysMsg(const std::shared_ptr<KOIMSPacket>& packet) = 0;
    // The text encrypted with the session key of the destination; nothing on failure.
    virtual std::optional<std::string> encryptKey(std::string_view text, std::int32_t destination) = 0;

    virtual UserStateChangeBlock userStateChangeBlock() const = 0;
    virtual void setUserStateChangeBlock(UserStateChangeBlock block) = 0;
    virtual std::int64_t getCurrentUserID() const = 0;
    virtual bool getZantoer() const = 0;
    virtual std::string getDeviceName() const = 0;

    // Module accessors; null for a module that is not registered.
    virtual std::shared_ptr<KOIMSMessageModule> messageModule() const = 0;
    virtual std::shared_ptr<KOIMSMoudle> moduleForWord(std::string_view word) const = 0;
    // Declared by the protocol; no module is ever made for them.
    std::shared_ptr<KOIMSMoudle> groupModule() const { return nullptr; }
    std::shared_ptr<KOIMSMoudle> topicMoudle() const { return nullptr; }
};

}  // namespace ko
