// ko::KOIMSMoudle: the base of every protocol module. A module owns one or
// more command words of the text protocol: it turns typed requests into
// packets, sends them through the client, maps the answers, and turns the
// server's notifications into events.
//
// Notifications reach a module only through its handler table, keyed by the
// packet's "method" word: a module registers each method it serves in its
// constructor, and a word it did not register is dropped. No method is ever
// reached by a name the server chose.
//
// The client is held weakly. Once it is gone a request sends nothing and
// completes at once with "Server"/-1, so no caller waits forever.
//
// Thread affinity: request methods may be called from any thread; the handler
// table is filled in the constructor and only read afterwards. Modules keep
// no state per request.
#pragma once

#include "Biz/IMS/KOIMSTypes.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class IKOIMSClient;
class KOIMSPacket;
class KOIMSResponseObject;
class XmlElement;

class KOIMSMoudle {
public:
    using NotificationHandler = std::function<void(const std::shared_ptr<KOIMSPacket>& packet)>;

    explicit KOIMSMoudle(std::weak_ptr<IKOIMSClient> client);
    virtual ~KOIMSMoudle() = default;
    KOIMSMoudle(const KOIMSMoudle&) = delete;
    KOIMSMoudle& operator=(const KOIMSMoudle&) = delete;

    // The client, or null once it is gone.
    std::shared_ptr<IKOIMSClient> client() const { return m_client.lock(); }
    // The signed-in user's id, asked of the client each time (0 without one).
    std::int64_t currentUserID() const;

    bool respondsToMethod(std::string_view method) const;
    // Runs the handler registered for the packet's "method"; false (and the
    // packet is left alone) when there is none.
    bool handleNotification(const std::shared_ptr<KOIMSPacket>& packet) const;

    // The error of an answer code other than 200: domain "com.zanto.ko", that code.
    static Error errorForResponseCode(std::int32_t code);
    // Code -1 with a failure reason naming the request whose body could not be read.
    static Error parseError(std::string_view requestName, std::string_view domain = kKOIMSModuleErrorDomain);
    // The outcome of an error-only command: the transport's error unchanged,
    // nothing for 200, else errorForResponseCode (a missing "Code" gives -1).
    static Error errorOfAnswer(const std::shared_ptr<KOIMSPacket>& answer, const Error& error);
    // Domain "com.zanto.ko", code -1, `reason` as the failure reason.
    static Error bodyReadError(std::string_view reason);
    // The root element of an answer's XML body; ackCode of `response` = the
    // answer's code. Without a root (no body, or not XML) the response's
    // error is bodyReadError(reason), and so is `completionError` when a body
    // was there (a missing body completes without an error).
    static std::optional<XmlElement> answerBodyRoot(const KOIMSPacket& answer, KOIMSResponseObject& response,
                                                    std::string_view reason, Error& completionError);

protected:
    void registerHandler(std::string method, NotificationHandler handler);
    // What a request completes with when the client is gone: "Server"/-1.
    // Logs the request's first line.
    static Error clientGoneError(std::string_view request);
    // `owner` while the client lives; once it has gone, `completion` (when
    // set) gets a null answer and clientGoneError(request), and null comes back.
    template <class Completion>
    static std::shared_ptr<IKOIMSClient> liveClientOr(std::shared_ptr<IKOIMSClient> owner,
                                                      std::string_view request, Completion& completion) {
        if (!owner && completion) completion(nullptr, clientGoneError(request));
        return owner;
    }
    // The event of a notification: module = the command word as received,
    // function = its "method"; handed to the client.
    void dispatchEvent(const KOIMSPacket& packet, std::any data) const;
    // The acknowledgement of a server's request: same command word and
    // sequence number, kind A, the module's version, "method" and "code:200".
    // The caller adds the command's headers and body.
    static std::shared_ptr<KOIMSPacket> answerPacketFor(const KOIMSPacket& request, std::uint32_t ver);

private:
    std::weak_ptr<IKOIMSClient> m_client;
    std::map<std::string, NotificationHandler, std::less<>> m_handlers;
};

}  // namespace ko
